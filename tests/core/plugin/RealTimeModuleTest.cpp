// The plug-in module, loaded with dlopen as a host loads it, allocates nothing
// on an audio thread, also on the first call from a thread it has not seen:
// this binary replaces malloc itself, so allocations inside the C library and
// the dynamic loader (thread-local storage of a loaded module) count too.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestInstall.h"

#if defined(__SANITIZE_ADDRESS__)
#define IVOREL_COUNT_MALLOC 0  // the sanitizer owns malloc
#else
#define IVOREL_COUNT_MALLOC 1
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void count() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if IVOREL_COUNT_MALLOC
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    count();
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    count();
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
    count();
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    count();
    return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
    count();
    *p = __libc_memalign(a, n);
    return *p ? 0 : 12;
}
void free(void* p) { __libc_free(p); }
}
#endif

using testing_support::MidiList;

namespace {

vst::intptr call(vst::Effect* e, vst::int32 op, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                 float opt = 0.f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
}

}  // namespace

TEST(RealTimeModule, FirstCallsOnFreshAudioThreadsAllocateNothing) {
#if !IVOREL_COUNT_MALLOC
    GTEST_SKIP() << "malloc is the sanitizer's in this build";
#endif
    testing_support::TempInstall install;
    install.writeSineSet();
    void* lib = dlopen(IVOREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<vst::EntryProc>(dlsym(lib, "VSTPluginMain"));
    vst::Effect* e = entry(&testing_support::testHost);
    ASSERT_NE(e, nullptr);
    call(e, vst::effOpen);
    call(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.f);
    call(e, vst::effSetBlockSize, 0, 512);
    call(e, vst::effMainsChanged, 0, 1);
    std::vector<float> l(512), r(512);
    float* out[2] = {l.data(), r.data()};
    for (int block = 0; block < 3; ++block) e->processReplacing(e, nullptr, out, 512);  // the set loads

    MidiList notes({{0, 0x90, 60, 100}, {10, 0x90, 64, 90}, {0, 0xB0, 1, 64}, {0, 0xE0, 0, 80}});
    MidiList releases({{0, 0x80, 60, 0}, {0, 0xB0, 123, 0}});
    float peak = 0.f;
    for (int t = 0; t < 4; ++t) {
        long seen = 0;
        // Each thread calls first with MIDI, the next with audio, and a host
        // may do either first: both orders.
        std::thread audio([&] {
            counting.store(true);
            if (t % 2) e->processReplacing(e, nullptr, out, 512);
            call(e, vst::effProcessEvents, 0, 0, notes.list);
            e->processReplacing(e, nullptr, out, 512);
            for (float x : l) peak = std::max(peak, std::abs(x));
            e->process(e, nullptr, out, 512);
            call(e, vst::effProcessEvents, 0, 0, releases.list);
            e->processReplacing(e, nullptr, out, 512);
            counting.store(false);
            seen = allocations.exchange(0);
        });
        audio.join();
        EXPECT_EQ(seen, 0) << "thread " << t;
    }
    EXPECT_GT(peak, 0.01f);  // the calls made sound
    call(e, vst::effMainsChanged, 0, 0);
    call(e, vst::effClose);
    dlclose(lib);
}
