// Prints how fast sample sets load: every factory set and a synthetic 64 MiB
// set (written into a temporary folder), first through the sound engine
// (MB/s of prepared sample data, allocations per load, release time), then
// through the plug-in library as a host loads it: the longest processReplacing
// block (512 frames at 44.1 kHz) around a program change to each set, which is
// the block that reads and prepares the files.
//
// The files are read once before timing, so every figure is from the page
// cache. Each figure is the minimum and the median of several runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/base/Parameters.h"
#include "engine/SoundEngine.h"
#include "tools/host/VstHost.h"
#include "tests/support/CountingNew.h"  // every allocation of the process: what a set load costs in them

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Stats {
    double min, median;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

std::string exeFolder(const char* argv0) {
    std::error_code ec;
    auto p = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) p = std::filesystem::absolute(argv0);
    return p.parent_path().string();
}

// The synthetic set: 32 zones of 1 Mi frames each (2 MiB files), half of
// them looped, noise at different levels with a -32768 here and there, and
// four further zones that share earlier files.
struct TempSet {
    TempSet() {
        char tmpl[] = "/tmp/ivorel-bench-setload-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        root = dir ? dir : "";
    }
    ~TempSet() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    bool write() {
        if (root.empty()) return false;
        std::filesystem::create_directories(root + "/config");
        std::mt19937 rng(14);
        std::string desc = "<Synthetic 64 MiB><0>\n";
        const int files = 32, frames = 1 << 20;
        std::vector<int16_t> s(frames);
        for (int f = 0; f < files; ++f) {
            const int level = 1000 + 1000 * f;
            std::uniform_int_distribution<int> d(-level, level);
            for (int16_t& x : s) x = static_cast<int16_t>(d(rng));
            s[static_cast<std::size_t>(rng() % frames)] = -32768;
            std::ofstream o(root + "/z" + std::to_string(f) + ".raw", std::ios::binary);
            o.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
            if (!o) return false;
        }
        for (int z = 0; z < files + 4; ++z) {
            const int f = z % files;
            const int key = 12 + 3 * z;
            desc += "<1><z" + std::to_string(f) + "><" + std::to_string(f % 2) + "><0><0>" +
                    "<0><0><0><0><0><0><0><0><0><0><0><0>" + "<" + std::to_string(key) + "><" +
                    std::to_string(key + 2) + "><0><127><1><1><0><0><0><0><0>\n";
        }
        desc += "<<<end>";
        std::ofstream(root + "/Synthetic.SF.txt", std::ios::binary) << desc;
        std::ofstream(root + "/sf.txt", std::ios::binary) << "<Synthetic>";
        return true;
    }
    std::string root;
};

struct SetFigures {
    std::string name;
    double megabytes = 0;
    int files = 0;
    long allocations = 0;
    Stats load{}, release{};
};

// Bytes of distinct sample arrays the engine holds, and their number.
double heldBytes(const ivorel::SoundEngine& e, int& files) {
    std::set<const int16_t*> seen;
    double bytes = 0;
    for (int i = 0; i < e.zoneCount(); ++i) {
        const ivorel::SampleZone& z = e.zone(i);
        if (z.hasSamples() && seen.insert(z.samples.get()).second) bytes += 2.0 * z.frameCount;
    }
    files = static_cast<int>(seen.size());
    return bytes;
}

SetFigures measureEngine(ivorel::SoundEngine& e, int set, int runs) {
    SetFigures f;
    f.name = e.sampleSetName(set);
    const int none = ivorel::kNumSampleSets;  // no such set: loading it empties the table
    e.loadSampleSet(none);
    e.loadSampleSet(set);  // fills the page cache
    f.megabytes = heldBytes(e, f.files) / 1e6;
    std::vector<double> load, release;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        e.loadSampleSet(none);
        auto t1 = Clock::now();
        const long before = testing_support::allocationCount();
        e.loadSampleSet(set);
        auto t2 = Clock::now();
        f.allocations = testing_support::allocationCount() - before;
        release.push_back(seconds(t0, t1));
        load.push_back(seconds(t1, t2));
    }
    f.load = stats(load);
    f.release = stats(release);
    return f;
}

void printEngine(const SetFigures& f) {
    std::printf("%-12s %8.2f %6d %9.2f %9.2f %9.0f %9.0f %8.3f %7ld\n", f.name.c_str(), f.megabytes, f.files,
                f.load.min * 1e3, f.load.median * 1e3, f.megabytes / f.load.median, f.megabytes / f.load.min,
                f.release.median * 1e3, f.allocations);
}

// Longest processReplacing block around a program change to `set`, through
// the plug-in library. Each run first changes to an empty set so that the
// next change reads the files again.
bool measurePlugin(const std::string& library, const std::string& install, int set, int runs, Stats& worst,
                   std::string& error) {
    setenv("IVOREL_INSTALL_PATH", install.c_str(), 1);
    render::VstHost host;
    const int block = 512;
    if (!host.load(library, 44100.0, block, error)) return false;
    host.resume();
    auto change = [&](int n) {
        host.setProgram(0);
        host.setParam(ivorel::kMultisample, static_cast<float>(n));
        double longest = 0;
        for (int b = 0; b < 4; ++b) {  // two silent blocks, the loading block, one that plays
            auto t0 = Clock::now();
            host.process(block);
            longest = std::max(longest, seconds(t0, Clock::now()));
        }
        return longest;
    };
    const int empty = ivorel::kNumSampleSets - 1;  // no factory set has this number
    change(set);
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        change(empty);
        times.push_back(change(set));
    }
    host.suspend();
    worst = stats(times);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    if (runs < 1 || runs > 1000) {
        std::fprintf(stderr, "usage: bench_setload [RUNS, default 9]\n");
        return 2;
    }
    const std::string bin = exeFolder(argv[0]);
    const char* env = std::getenv("IVOREL_INSTALL_PATH");
    const std::string factory = env && *env ? env : bin;
    TempSet synthetic;
    if (!synthetic.write()) {
        std::fprintf(stderr, "cannot write the synthetic set into %s\n", synthetic.root.c_str());
        return 1;
    }
    // The plug-in's settings go to the temporary folder, not the user's.
    setenv("XDG_CONFIG_HOME", (synthetic.root + "/config").c_str(), 1);

    std::printf("sample-set loads through the engine, %d runs each, from the page cache\n", runs);
    std::printf("%-12s %8s %6s %9s %9s %9s %9s %8s %7s\n", "set", "MB", "files", "ms min", "ms med", "MB/s med",
                "MB/s max", "free ms", "allocs");
    std::vector<std::pair<std::string, int>> sets;
    {
        ivorel::SoundEngine e;
        e.loadSampleSetList(factory);
        double mb = 0, tMin = 0, tMed = 0;
        for (int n = 0; n < ivorel::kNumSampleSets; ++n) {
            if (e.sampleSetPath(n).empty()) continue;
            const SetFigures f = measureEngine(e, n, runs);
            printEngine(f);
            sets.emplace_back(factory, n);
            mb += f.megabytes;
            tMin += f.load.min;
            tMed += f.load.median;
        }
        if (sets.empty())
            std::printf("(no factory sets in %s)\n", factory.c_str());
        else
            std::printf("%-12s %8.2f %6s %9.2f %9.2f %9.0f %9.0f\n", "all factory", mb, "", tMin * 1e3, tMed * 1e3,
                        mb / tMed, mb / tMin);
    }
    {
        ivorel::SoundEngine e;
        e.loadSampleSetList(synthetic.root);
        printEngine(measureEngine(e, 0, runs));
        sets.emplace_back(synthetic.root, 0);
    }

    const std::string library = bin + "/Ivorel.so";
    std::printf("\nlongest processReplacing block (512 frames = 11.6 ms at 44.1 kHz) around a program change\n");
    std::printf("%-12s %9s %9s\n", "set", "ms min", "ms med");
    for (const auto& [folder, n] : sets) {
        ivorel::SoundEngine names;
        names.loadSampleSetList(folder);
        Stats worst{};
        std::string error;
        if (!measurePlugin(library, folder, n, runs, worst, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("%-12s %9.2f %9.2f\n", names.sampleSetName(n).c_str(), worst.min * 1e3, worst.median * 1e3);
    }
    return 0;
}
