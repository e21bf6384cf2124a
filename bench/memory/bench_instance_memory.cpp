// Prints what one plug-in instance costs in memory beside its code and its
// sample data: resident and anonymous (heap) memory through the plug-in
// library as a host loads it, with an installation folder holding no sample
// set; then the heap each part of an instance allocates, from the same
// objects built into this program. Last, the heap of 1, 2 and 16 instances
// that play one factory sample set (the largest, or the set number given),
// and what each instance after the first adds.
//
//     bench_instance_memory [SET [PLUGIN]]
#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/base/Parameters.h"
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
        // The offset skips the label, and atol skips the blanks after it and stops at the unit. A
        // label that is absent leaves its field at 0.
        if (line.rfind("VmRSS:", 0) == 0) m.rssKb = std::atol(line.c_str() + 6);
        if (line.rfind("RssAnon:", 0) == 0) m.anonKb = std::atol(line.c_str() + 8);
    }
    const struct mallinfo2 mi = mallinfo2();
    // Large blocks that malloc maps separately are not part of uordblks, so hblkhd is added to
    // include them.
    m.heapMb = static_cast<double>(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
    return m;
}

// Moves the baseline forward after printing, so each row shows only the change since the previous
// one. A rise from 20480 to 25600 kB prints as +5.00, and released memory shows as a negative
// number.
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

// The set of the installation at `folder` whose sample files are the largest.
int largestSet(const std::string& folder) {
    ivorel::SoundEngine e;
    e.loadSampleSetList(folder);
    int best = -1;
    std::uintmax_t bestBytes = 0;
    for (int n = 0; n < ivorel::kNumSampleSets; ++n) {
        if (e.sampleSetPath(n).empty()) continue;
        std::uintmax_t bytes = 0;
        for (const std::string& f : ivorel::sampleFilesOf(e.sampleSetPath(n))) {
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(f, ec);
            if (!ec) bytes += size;
        }
        if (bytes > bestBytes) best = n, bestBytes = bytes;
    }
    return best;
}

// Heap of 1, 2 and 16 instances playing set `set` of the installation at `folder`.
bool instancesOfOneSet(const std::string& library, const std::string& folder, int set) {
    setenv("IVOREL_INSTALL_PATH", folder.c_str(), 1);
    ivorel::SoundEngine names;
    names.loadSampleSetList(folder);
    std::printf("\nheap of instances playing sample set %d (%s) of %s (MiB)\n", set + 1,
                names.sampleSetName(set).c_str(), folder.c_str());
    std::printf("%-10s %9s %14s\n", "instances", "heap", "per further");
    const double base = memoryNow().heapMb;
    std::vector<std::unique_ptr<render::VstHost>> hosts;
    double first = 0;
    for (int n = 1; n <= 16; ++n) {
        auto host = std::make_unique<render::VstHost>();
        std::string error;
        if (!host->load(library, 44100.0, 512, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        host->resume();
        host->setProgram(0);
        host->setParam(ivorel::kMultisample, static_cast<float>(set));
        for (int b = 0; b < 4; ++b) host->process(512);  // the set loads in the first of them
        hosts.push_back(std::move(host));
        const double heap = memoryNow().heapMb - base;
        if (n == 1) first = heap;
        if (n == 1 || n == 2 || n == 16) {
            if (n == 1)
                std::printf("%-10d %9.2f %14s\n", n, heap, "");
            else
                std::printf("%-10d %9.2f %14.2f\n", n, heap, (heap - first) / (n - 1));
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    const std::string bin = (ec ? std::filesystem::absolute(argv[0]) : exe).parent_path().string();
    const std::string library = argc > 2 ? std::string(argv[2]) : bin + "/Ivorel.so";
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
    const int set = argc > 1 ? std::atoi(argv[1]) - 1 : largestSet(bin);
    bool ok = true;
    if (set < 0 || set >= ivorel::kNumSampleSets)
        std::printf("\n(no sample set to play in %s)\n", bin.c_str());
    else
        ok = instancesOfOneSet(library, bin, set);
    std::filesystem::remove_all(root, ec);
    return ok ? 0 : 1;
}
