// The LV2 run allocates nothing once a sample set is loaded: this binary
// counts every operator new while notes, controllers, program changes (their
// sets loading on the worker, outside the count), port changes and every
// effect type are rendered and notified.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/core/lv2/Lv2Rig.h"
#include "tests/support/TestInstall.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace lv2_test;

TEST(Lv2RealTime, RunAllocatesNothing) {
    testing_support::TempInstall install;
    install.writeSineSet();
    Rig rig(false);
    for (int b = 0; b < 4; ++b) {
        rig.block(512);
        rig.work();
    }
    ASSERT_EQ(rig.session().loadedSampleSet(), 0);
    rig.session().instrument().bank().setValue(1, kEnsMix, 0.5f);
    long counted = 0;
    const auto countedBlock = [&] {
        const long before = allocations.load();
        rig.block(512);
        counted += allocations.load() - before;
        rig.work();  // the host's worker, outside the audio thread
    };
    for (int type = 0; type < kNumEffectTypes; ++type) {
        rig.port(kEffType) = static_cast<float>(type);
        rig.port(kDelMix1) = type % 2 ? 0.3f : 0.2f;
        rig.midi({{0, 0x90, 60, 100}, {10, 0x90, 64, 90}, {0, 0xB0, 64, 127}, {0, 0xE0, 0, 80}, {0, 0xB0, 1, 64}});
        countedBlock();
        rig.midi({{0, 0xB0, 64, 0}, {0, 0x80, 60, 0}, {0, 0x80, 64, 0}});
        countedBlock();
        if (type % 40 == 0) {
            rig.midi({{0, 0xC0, type % 2, 0}, {30, 0x90, 67, 100}});
            for (int b = 0; b < 4; ++b) countedBlock();
        }
    }
    EXPECT_EQ(counted, 0);
}
