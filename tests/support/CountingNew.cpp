/*
 * Replaces the global allocation operators so that every form of new passes through one counting
 * function on top of malloc, which is why each delete can simply hand its pointer to free.
 */
#include "tests/support/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gCalls{0};
std::atomic<std::size_t> gBytes{0};

void* counted(std::size_t n) noexcept {
    gCalls.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(n, std::memory_order_relaxed);
    // Malloc may answer null for zero bytes, which operator new would turn into bad_alloc, so one
    // byte is requested while gBytes grows by 0.
    return std::malloc(n ? n : 1);
}
}  // namespace

namespace testing_support {
long allocationCount() { return gCalls.load(std::memory_order_relaxed); }
std::size_t allocatedBytes() { return gBytes.load(std::memory_order_relaxed); }
}  // namespace testing_support

void* operator new(std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
