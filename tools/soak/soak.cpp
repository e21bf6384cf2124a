// ivorel-soak: drives a VST 2 instrument offline, as fast as it renders,
// with random notes, controllers, pitch bend, program changes and parameter
// automation (rarely with values far outside 0..1), and reports what a long
// session would show: non-finite samples, the peak, resident memory at the
// start and the end, and the slowest block.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tools/host/VstHost.h"

namespace {

// Defaults for a run without flags: an hour of audio at 44100 Hz with seed 1. Only the plugin path
// has to be given.
struct Options {
    std::string plugin, install;
    double rate = 44100.0;
    double seconds = 3600.0;
    unsigned seed = 1;
};

// Resident set size in MiB, from /proc/self/status.
double residentMiB() {
    // Scans the file line by line for the VmRSS entry. An unopenable file gives -1, so a negative
    // figure in the report means the reading failed, not that memory shrank.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1.0;
    char line[256];
    double kib = -1.0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(f);
    // The kernel gives the figure in kB and atof stops at the unit, so "204800 kB" becomes 200.0
    // MiB.
    return kib / 1024.0;
}

// Reads flags strictly in pairs, name then value. An unknown flag or a last flag without a value
// fails the whole parse, and a repeated flag keeps its last value.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--plugin")
            o.plugin = v;
        else if (a == "--install")
            o.install = v;
        else if (a == "--rate")
            o.rate = std::atof(v);
        else if (a == "--seconds")
            o.seconds = std::atof(v);
        else if (a == "--seed")
            o.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else
            return false;
    }
    // atof turns text that is no number into 0, so these bounds also reject input such as "--rate
    // abc".
    return !o.plugin.empty() && o.rate >= 8000.0 && o.seconds > 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs("usage: ivorel-soak --plugin LIB [--install FOLDER] [--rate HZ] [--seconds S] [--seed N]\n", stderr);
        return 2;
    }
    // Has to come before load so that the plugin can already find the folder in its environment.
    // The 1 replaces a value inherited from the shell; without --install the inherited one stays.
    if (!o.install.empty()) setenv("IVOREL_INSTALL_PATH", o.install.c_str(), 1);
    constexpr int kMaxBlock = 1024;
    render::VstHost host;
    std::string error;
    if (!host.load(o.plugin, o.rate, kMaxBlock, error)) {
        std::fprintf(stderr, "ivorel-soak: %s\n", error.c_str());
        return 1;
    }
    // All random choices draw from this one generator, so a seed repeats a run with the same build
    // and arguments. Adding, removing or reordering a draw changes everything that follows it.
    std::mt19937 rng(o.seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
    const int programs = host.effect()->numPrograms;
    const int params = std::min(host.numParams(), 45);
    // Used for about one automation in fifty. The draw below indexes this table with 0 to 6, so
    // its bounds must follow the table's length.
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1e30f,
                             -1e30f,
                             -5.f,
                             200.f};
    // No entry may exceed kMaxBlock, the size announced to load. The draw uses indices 0 to 7.
    const int blockSizes[] = {32, 64, 128, 256, 441, 512, 1000, 1024};

    host.resume();
    for (int b = 0; b < 8; ++b) host.process(512);  // the first sample set loads
    // Taken after the warm-up blocks, so that the first load does not count as growth during the
    // soak.
    const double rssStart = residentMiB();

    const long long total = static_cast<long long>(o.seconds * o.rate);
    long long pos = 0, nonFinite = 0, blocks = 0, events = 0, automations = 0, programChanges = 0;
    double peak = 0.0, slowest = 0.0, slowestAt = 0.0, slowestPlain = 0.0;
    int slowestFrames = 0, slowestPlainFrames = 0;
    int sinceProgramChange = 1 << 30;  // blocks; a program change loads its sample set within three
    std::vector<render::VstHost::TimedMidi> midi;
    const auto started = std::chrono::steady_clock::now();
    while (pos < total) {
        // The last block is cut to what remains, so pos ends exactly at total. Since pos < total
        // here, n is at least 1 and the frame range 0 to n - 1 is never empty.
        const int n = static_cast<int>(std::min<long long>(blockSizes[uniform(0, 7)], total - pos));
        midi.clear();
        // About 20 note events a second, a controller or bend now and then.
        const int count = uniform(0, std::max(1, static_cast<int>(40.0 * n / o.rate + 0.5)));
        for (int e = 0; e < count; ++e) {
            const uint8_t ch = static_cast<uint8_t>(uniform(0, 15));
            // Out of 100: 45 note-ons, 40 note-offs, 7 pitch bends and 8 controllers. Note-offs
            // pick their key and channel independently of the note-ons, so notes may stay held for
            // long.
            const int kind = uniform(0, 99);
            render::VstHost::TimedMidi m{uniform(0, n - 1), {0, 0, 0}};
            if (kind < 45)
                m = {m.frame,
                     {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(uniform(24, 108)),
                      static_cast<uint8_t>(uniform(1, 127))}};
            else if (kind < 85)
                m = {m.frame, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(uniform(24, 108)), 0}};
            else if (kind < 92)
                m = {m.frame,
                     {static_cast<uint8_t>(0xE0 | ch), static_cast<uint8_t>(uniform(0, 127)),
                      static_cast<uint8_t>(uniform(0, 127))}};
            else {
                // Controllers: the pedal and modulation often, any other one rarely
                // (0 and 123 select a group and stop all notes).
                const int c = kind < 96 ? 64 : kind < 98 ? 1 : uniform(0, 127);
                m = {m.frame,
                     {static_cast<uint8_t>(0xB0 | ch), static_cast<uint8_t>(c), static_cast<uint8_t>(uniform(0, 127))}};
            }
            midi.push_back(m);
        }
        // A program change about every 20 s.
        if (chance(n / (20.0 * o.rate))) {
            // The chance scales with the block length: 441 frames at 44100 Hz give 0.0005, and 100
            // such blocks a second make one change in 20 s.
            midi.push_back({0, {0xC0, static_cast<uint8_t>(uniform(0, 63)), 0}});
            ++programChanges;
            sinceProgramChange = 0;
        }
        events += static_cast<long long>(midi.size());
        // Automation of the sound parameters (not Multisample, which silences
        // the instrument until the next program change), a few a second.
        if (chance(n / (0.25 * o.rate)) && params > 10) {
            // Covers indices 10 to 44 at most. The params > 10 test keeps the range from being
            // empty.
            const int index = uniform(10, params - 1);
            const float v = chance(0.02) ? hostile[uniform(0, 6)]
                                         : std::uniform_real_distribution<float>(0.f, 1.f)(rng) * (index == 27   ? 132.f
                                                                                                   : index == 32 ? 13.f
                                                                                                                 : 1.f);
            // Parameters 27 and 32 take whole numbers on a wider scale, so 57.8 is sent as 57.
            // Flooring leaves NaN and the infinities as they are.
            host.setParam(index, index == 27 || index == 32 ? std::floor(v) : v);
            ++automations;
        }
        if (chance(n / (600.0 * o.rate))) {  // a program change from the host
            host.setProgram(uniform(0, programs - 1));
            sinceProgramChange = 0;
        }
        for (const auto& m : midi)  // controller 0 selects a group: a program change too
            if ((m.bytes[0] & 0xF0) == 0xB0 && m.bytes[1] == 0) sinceProgramChange = 0;

        // Only event delivery and rendering are timed; setParam and setProgram have already run
        // outside the measurement.
        const auto t0 = std::chrono::steady_clock::now();
        host.sendEvents(midi);
        host.process(n);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ms > slowest) {
            slowest = ms;
            slowestFrames = n;
            slowestAt = pos / o.rate;
        }
        // The counter is 0 in the block with the change, so that block and the next three are left
        // out.
        if (sinceProgramChange > 3 && ms > slowestPlain) {
            slowestPlain = ms;
            slowestPlainFrames = n;
        }
        ++sinceProgramChange;
        for (int c = 0; c < std::min(2, host.numOutputs()); ++c) {
            const float* out = host.output(c);
            for (int i = 0; i < n; ++i) {
                // Non-finite samples are counted per channel and kept out of the peak, which stays
                // a usable number.
                if (!std::isfinite(out[i]))
                    ++nonFinite;
                else
                    peak = std::max(peak, static_cast<double>(std::fabs(out[i])));
            }
        }
        pos += n;
        ++blocks;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Read before unload, while the plugin still holds its memory, to be comparable with the
    // start.
    const double rssEnd = residentMiB();
    host.unload();

    std::printf(
        "soak at %.0f Hz: %.0f s of audio in %.1f s (%.0fx real time), %lld blocks, %lld MIDI events, "
        "%lld automations, %lld program changes\n",
        o.rate, pos / o.rate, wall, wall > 0 ? pos / o.rate / wall : 0.0, blocks, events, automations, programChanges);
    std::printf("  non-finite samples: %lld\n", nonFinite);
    std::printf("  peak: %.3f (%.1f dBFS)\n", peak, peak > 0 ? 20.0 * std::log10(peak) : -INFINITY);
    std::printf("  resident memory: %.1f MiB at the start, %.1f MiB at the end\n", rssStart, rssEnd);
    // The percentage is the share of real time used: 2.5 ms for 441 frames at 44100 Hz, which last
    // 10 ms, is 25%.
    std::printf("  slowest block: %.3f ms for %d frames (%.0f%% of its %.3f ms) at %.1f s\n", slowest, slowestFrames,
                100.0 * slowest / (1000.0 * slowestFrames / o.rate), 1000.0 * slowestFrames / o.rate, slowestAt);
    std::printf("  slowest block away from sample-set loads: %.3f ms for %d frames (%.0f%% of its %.3f ms)\n",
                slowestPlain, slowestPlainFrames, 100.0 * slowestPlain / (1000.0 * slowestPlainFrames / o.rate),
                1000.0 * slowestPlainFrames / o.rate);
    // Only non-finite samples fail the soak; memory growth, peak and slow blocks are just
    // reported. A failed load also returns 1, bad usage 2.
    return nonFinite == 0 ? 0 : 1;
}
