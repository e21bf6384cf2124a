// Evens out the loudness of the factory programs. Loads the instrument as a
// host does, with the installation folder given, plays middle C on every
// program of every bank file IvorelSoundpack0.bnk .. 3.bnk found there and
// measures its level (RMS of both channels over the 2 s the note is held).
// A program louder or quieter than the window around the target level gets
// the master volume (Vol) that brings it to the window's edge; programs
// inside the window keep the volume their designer gave them. The bank files
// are rewritten in place. Vol is the last stage of the instrument, so the new
// level follows from the measured one without a second render.
//
// With --check nothing is written: the measured levels and their spread
// (5th to 95th percentile) are printed, and the exit status is 1 when the
// spread is wider than --max-spread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/base/ParameterUnits.h"
#include "core/base/Parameters.h"
#include "tools/host/CommandLine.h"
#include "tools/host/VstHost.h"

namespace {

using namespace ivorel;

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kWarmupBlocks = 4;  // the instrument loads the program's sample set in the first blocks
constexpr int kNote = 60;
constexpr int kVelocity = 100;
constexpr double kSeconds = 2.0;
constexpr double kSilentDb = -90.0;  // a program this quiet at middle C is left alone
constexpr int kRecordBytes = 24 + 4 * kNumStored;

struct Options {
    std::string plugin, folder;
    double target = -30.0;    // dBFS RMS
    double window = 4.0;      // dB either side of the target left as designed
    double maxPeak = -1.5;    // dBFS: a program is raised no further than this
    double maxSpread = 12.0;  // dB, for --check
    bool check = false;
    int jobs = 0;
};

struct Level {
    double rmsDb = kSilentDb, peakDb = kSilentDb;
};

float storedValue(const std::vector<uint8_t>& bank, int p, int index) {
    float f;
    std::memcpy(&f, bank.data() + p * kRecordBytes + 24 + 4 * index, 4);
    return f;
}

void storeValue(std::vector<uint8_t>& bank, int p, int index, float f) {
    std::memcpy(bank.data() + p * kRecordBytes + 24 + 4 * index, &f, 4);
}

double toDb(double x) { return x > 0 ? 20.0 * std::log10(x) : -400.0; }

// The highest peak of program p (dBFS) over notes from the low bass to the
// top of the keyboard and the drum kit's notes, each struck at full velocity
// and held 1 s, one after another on a new instance: a program is raised no
// further than its loudest note allows.
double peakOverTheKeyboard(const Options& o, const std::vector<uint8_t>& bank, int p, std::string& error) {
    static const int kNotes[] = {28, 36, 38, 42, 50, 62, 74, 88};
    const long spacing = static_cast<long>(1.25 * kRate), held = static_cast<long>(1.0 * kRate);
    render::VstHost host;
    if (!host.load(o.plugin, kRate, kBlock, error)) return kSilentDb;
    host.setChunk(bank, false);
    host.setProgram(p);
    host.resume();
    for (int b = 0; b < kWarmupBlocks; ++b) host.process(kBlock);
    const long frames = spacing * static_cast<long>(std::size(kNotes));
    double peak = 0;
    std::vector<render::VstHost::TimedMidi> events;
    for (long pos = 0; pos < frames; pos += kBlock) {
        events.clear();
        for (long k = 0; k < static_cast<long>(std::size(kNotes)); ++k) {
            const uint8_t note = static_cast<uint8_t>(kNotes[k]);
            const long on = k * spacing, off = on + held;
            if (on >= pos && on < pos + kBlock) events.push_back({static_cast<int>(on - pos), {0x90, note, 127}});
            if (off >= pos && off < pos + kBlock) events.push_back({static_cast<int>(off - pos), {0x80, note, 0}});
        }
        std::sort(
            events.begin(), events.end(),
            [](const render::VstHost::TimedMidi& a, const render::VstHost::TimedMidi& b) { return a.frame < b.frame; });
        host.sendEvents(events);
        host.process(kBlock);
        for (int c = 0; c < std::min(2, host.numOutputs()); ++c)
            for (int i = 0; i < kBlock; ++i) peak = std::max(peak, std::fabs(double(host.output(c)[i])));
    }
    host.suspend();
    return toDb(peak);
}

// Levels of programs first .. last - 1 of a 256-program bank image. Each
// program plays on a new instance of the instrument, as a host starts it, so
// that no earlier program's LFO phases or delay lines reach its measurement.
bool measure(const Options& o, const std::vector<uint8_t>& bank, int first, int last, std::vector<Level>& out,
             std::string& error) {
    const long frames = static_cast<long>(kSeconds * kRate);
    for (int p = first; p < last; ++p) {
        render::VstHost host;
        if (!host.load(o.plugin, kRate, kBlock, error)) return false;
        host.setChunk(bank, false);  // a bank chunk of 256 programs replaces programs 0..255
        host.setProgram(p);
        host.resume();
        for (int b = 0; b < kWarmupBlocks; ++b) host.process(kBlock);
        double sum = 0, peak = 0;
        for (long pos = 0; pos < frames; pos += kBlock) {
            const int n = static_cast<int>(std::min<long>(kBlock, frames - pos));
            std::vector<render::VstHost::TimedMidi> events;
            if (pos == 0) events.push_back({0, {0x90, kNote, kVelocity}});
            host.sendEvents(events);
            host.process(n);
            for (int c = 0; c < 2; ++c) {
                const float* x = host.output(std::min(c, host.numOutputs() - 1));
                for (int i = 0; i < n; ++i) {
                    sum += double(x[i]) * x[i];
                    peak = std::max(peak, std::fabs(double(x[i])));
                }
            }
        }
        std::vector<render::VstHost::TimedMidi> off = {{0, {0x80, kNote, 0}}};
        host.sendEvents(off);
        host.process(kBlock);
        host.suspend();
        out[p].rmsDb = toDb(std::sqrt(sum / (2.0 * frames)));
        out[p].peakDb = std::max(toDb(peak), peakOverTheKeyboard(o, bank, p, error));
        if (!error.empty()) return false;
    }
    return true;
}

// The stored volume whose gain is nearest to gain (the gain rises with the volume).
float volumeFor(double gain) {
    float lo = 0.0f, hi = 1.0f;
    if (gain >= volumeGain(hi)) return hi;
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (lo + hi);
        (volumeGain(mid) < gain ? lo : hi) = mid;
    }
    return std::fabs(volumeGain(lo) - gain) <= std::fabs(volumeGain(hi) - gain) ? lo : hi;
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0.0;
    const double pos = q * (v.size() - 1);
    const size_t i = static_cast<size_t>(pos);
    const double f = pos - i;
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

int usage(const char* error) {
    if (error) std::fprintf(stderr, "ivorel-level: %s\n", error);
    std::fprintf(stderr,
                 "usage: ivorel-level [--check] [--plugin PATH] [--target DB] [--window DB] [--max-spread DB]\n"
                 "                    [--jobs N] INSTALL_FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using ivorel::host::parseDouble;
    using ivorel::host::parseInt;
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--check")
            o.check = true;
        else if (a == "--plugin" && more)
            o.plugin = argv[++i];
        else if (a == "--target" && more) {
            if (!parseDouble(argv[++i], -90, 0, o.target)) return usage("--target needs a level in dBFS");
        } else if (a == "--window" && more) {
            if (!parseDouble(argv[++i], 0, 60, o.window)) return usage("--window needs a width in dB");
        } else if (a == "--max-spread" && more) {
            if (!parseDouble(argv[++i], 0, 200, o.maxSpread)) return usage("--max-spread needs a width in dB");
        } else if (a == "--jobs" && more) {
            if (!parseInt(argv[++i], 1, 64, o.jobs)) return usage("--jobs needs a number 1..64");
        } else if (!a.empty() && a[0] != '-' && o.folder.empty())
            o.folder = a;
        else
            return usage(("unknown option " + a).c_str());
    }
    if (o.folder.empty()) return usage("no installation folder");
    if (o.plugin.empty()) o.plugin = o.folder + "/Ivorel.so";
    if (o.jobs == 0) o.jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    // The instrument reads its sample sets from the folder being levelled.
    setenv("IVOREL_INSTALL_PATH", o.folder.c_str(), 1);

    std::vector<double> all;
    int changed = 0, heldBack = 0, files = 0;
    for (int n = 0; n <= 3; ++n) {
        const std::string path = o.folder + "/IvorelSoundpack" + std::to_string(n) + ".bnk";
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::vector<uint8_t> bank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        if (bank.size() != static_cast<size_t>(kBlockBytes)) {
            std::fprintf(stderr, "ivorel-level: %s is %zu bytes, not a bank of 256 programs\n", path.c_str(),
                         bank.size());
            return 1;
        }
        ++files;
        const size_t before = all.size();
        std::vector<Level> levels(kProgramsPerBlock);
        std::vector<std::string> errors(o.jobs);
        std::vector<std::thread> workers;
        for (int j = 0; j < o.jobs; ++j) {
            const int first = kProgramsPerBlock * j / o.jobs, last = kProgramsPerBlock * (j + 1) / o.jobs;
            workers.emplace_back([&, j, first, last] { measure(o, bank, first, last, levels, errors[j]); });
        }
        for (std::thread& w : workers) w.join();
        for (const std::string& e : errors)
            if (!e.empty()) {
                std::fprintf(stderr, "ivorel-level: %s\n", e.c_str());
                return 1;
            }
        for (int p = 0; p < kProgramsPerBlock; ++p) {
            const Level& l = levels[p];
            if (l.rmsDb <= kSilentDb) {
                if (o.check) std::printf("%s %3d: silent at middle C\n", path.c_str(), p);
                continue;
            }
            double level = l.rmsDb;
            if (!o.check) {
                // The change in dB that brings the program to the window, in
                // steps of 0.1 dB so that the last bits of a render never
                // decide a volume; a raise stops below the peak limit.
                double change = std::clamp(level, o.target - o.window, o.target + o.window) - level;
                if (change > 0 && change > o.maxPeak - l.peakDb) {
                    change = std::max(0.0, o.maxPeak - l.peakDb);
                    ++heldBack;
                }
                change = (change > 0 ? std::floor(change * 10) : std::ceil(change * 10)) / 10;
                if (change != 0.0) {
                    const float vol = appliedValue(kVol, storedValue(bank, p, kVol));
                    const double gain = volumeGain(vol);
                    const float newVol = volumeFor(gain * std::pow(10.0, change / 20));
                    if (newVol != vol && gain > 0) {
                        storeValue(bank, p, kVol, newVol);
                        level += toDb(volumeGain(newVol) / gain);
                        ++changed;
                    }
                }
            }
            all.push_back(level);
        }
        if (o.check) {
            const std::vector<double> mine(all.begin() + static_cast<long>(before), all.end());
            std::printf("%s: RMS %.1f / %.1f / %.1f dBFS (5th / 50th / 95th percentile)\n", path.c_str(),
                        percentile(mine, 0.05), percentile(mine, 0.5), percentile(mine, 0.95));
        }
        if (!o.check) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bank.data()), static_cast<std::streamsize>(bank.size()));
            if (!out) {
                std::fprintf(stderr, "ivorel-level: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "ivorel-level: no bank file IvorelSoundpack0.bnk .. 3.bnk in %s\n", o.folder.c_str());
        return 1;
    }
    const double p5 = percentile(all, 0.05), p50 = percentile(all, 0.5), p95 = percentile(all, 0.95);
    std::printf(
        "%s: %zu programs at middle C, RMS %.1f / %.1f / %.1f dBFS (5th / 50th / 95th percentile), "
        "spread %.1f dB%s\n",
        o.check ? "factory loudness" : "factory loudness levelled", all.size(), p5, p50, p95, p95 - p5,
        o.check ? ""
                : (", " + std::to_string(changed) + " volumes changed, " + std::to_string(heldBack) +
                   " raised less (their loudest note's peak)")
                      .c_str());
    if (o.check && p95 - p5 > o.maxSpread) {
        std::fprintf(stderr, "ivorel-level: the spread is wider than %.1f dB\n", o.maxSpread);
        return 1;
    }
    return 0;
}
