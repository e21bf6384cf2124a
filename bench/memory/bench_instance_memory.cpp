// Prints what one plug-in instance costs in memory beside its code and its
// sample data: resident and anonymous (heap) memory through the plug-in
// library as a host loads it, with an installation folder holding no sample
// set; then the heap each part of an instance allocates, from the same
// objects built into this program.
#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "core/plugin/IvorelSynth.h"
#include "tests/support/CountingNew.h"
#include "tests/support/TestHost.h"
#include "tools/host/VstHost.h"

namespace {

// Resident and anonymous memory from the kernel; heap in use from malloc,
// which keeps freed memory for reuse (so the first two can stay up after a free).
struct Memory {
    long rssKb = 0, anonKb = 0;
    double heapMb = 0;
};
Memory memoryNow() {
    Memory m;
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("VmRSS:", 0) == 0) m.rssKb = std::atol(line.c_str() + 6);
        if (line.rfind("RssAnon:", 0) == 0) m.anonKb = std::atol(line.c_str() + 8);
    }
    const struct mallinfo2 mi = mallinfo2();
    m.heapMb = static_cast<double>(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
    return m;
}

void printStep(const char* what, Memory& last) {
    const Memory now = memoryNow();
    std::printf("%-36s %+9.2f %+9.2f %+9.2f\n", what, (now.rssKb - last.rssKb) / 1024.0,
                (now.anonKb - last.anonKb) / 1024.0, now.heapMb - last.heapMb);
    last = now;
}

template <class F>
void printHeap(const char* what, F make) {
    const std::size_t before = testing_support::allocatedBytes();
    const Memory m0 = memoryNow();
    auto object = make();
    const Memory m1 = memoryNow();
    std::printf("%-36s %9.2f %9.2f\n", what, (testing_support::allocatedBytes() - before) / (1024.0 * 1024.0),
                m1.heapMb - m0.heapMb);
    (void)object;
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    const std::string library = (ec ? std::filesystem::absolute(argv[0]) : exe).parent_path().string() + "/Ivorel.so";
    char tmpl[] = "/tmp/ivorel-bench-memory-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return 1;
    const std::string root = dir;
    std::filesystem::create_directories(root + "/config");
    setenv("IVOREL_INSTALL_PATH", root.c_str(), 1);  // no sample sets, no banks
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);

    std::printf("through %s (MiB)\n", library.c_str());
    std::printf("%-36s %9s %9s %9s\n", "step", "resident", "anonymous", "heap");
    Memory last = memoryNow();
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    printStep("library loaded", last);
    {
        render::VstHost first, second, third;
        std::string error;
        if (!first.load(library, 44100.0, 512, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        printStep("first instance at 44.1 kHz", last);
        first.resume();
        for (int b = 0; b < 4; ++b) first.process(512);
        printStep("first instance, 4 blocks played", last);
        if (!second.load(library, 44100.0, 512, error)) return 1;
        second.resume();
        for (int b = 0; b < 4; ++b) second.process(512);
        printStep("second instance, 4 blocks played", last);
        if (!third.load(library, 44100.0, 512, error)) return 1;
        third.resume();
        for (int b = 0; b < 4; ++b) third.process(512);
        printStep("third instance, 4 blocks played", last);
    }
    printStep("all instances closed", last);
    dlclose(handle);

    std::printf("\nheap of the parts of one instance (MiB), built into this program\n");
    std::printf("%-36s %9s %9s\n", "part", "new'd", "heap");
    printHeap("effects at 44.1 kHz", [] { return std::make_unique<ivorel::Effects>(44100.f); });
    printHeap("effects at 96 kHz", [] { return std::make_unique<ivorel::Effects>(96000.f); });
    printHeap("sound engine (voices, zones, jobs)", [] { return std::make_unique<ivorel::SoundEngine>(); });
    printHeap("plug-in without editor", [] {
        return std::make_unique<ivorel::IvorelSynth>(&testing_support::testHost, ivorel::IvorelSynth::kNoEditor);
    });
    printHeap("plug-in with editor object",
              [] { return std::make_unique<ivorel::IvorelSynth>(&testing_support::testHost); });
    std::printf("sizeof: plug-in object %.3f MiB, effects object %.3f MiB\n",
                sizeof(ivorel::IvorelSynth) / (1024.0 * 1024.0), sizeof(ivorel::Effects) / (1024.0 * 1024.0));
    std::filesystem::remove_all(root, ec);
    return 0;
}
