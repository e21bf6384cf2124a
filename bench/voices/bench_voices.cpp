// Prints the cost of the voice stage (sample reading, interpolation, voice
// filter, gain smoothing, mixing) and the real-time factor of the whole
// instrument (its render call, effects off) at 44.1 kHz in 440-frame slices
// on one core, for two sample sets:
//   shared sine: one looped zone over every key; 1, 4, 8, 16, 64, 256 and
//                1024 voices, and idle (the set loaded, no notes);
//   realistic:   128 zones with their own samples (64 keys x 2 velocity
//                layers), keys in blocks of 16 alternating between looped and
//                one-shot zones, 1024 voices struck in key order;
//   stereo loops: an extended set of 64 keys, each a left and a right zone
//                (gains 1,0 and 0,1) of 1.2 s samples that loop from 0.2 s
//                to their end, 1024 voices from 512 notes in key order.
// Each figure is measured several times; the minimum and the median are
// printed (other load on the machine only ever slows a run down).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/instrument/Instrument.h"
#include "engine/VoiceRender.h"
#include "tests/support/InstrumentProbe.h"
#include "tests/support/InstrumentRig.h"

using namespace ivorel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kPi = 3.14159265358979323846;

class Install {
public:
    Install() {
        std::random_device seed;
        const auto base = std::filesystem::temp_directory_path();
        do root = (base / ("ivorel-bench-" + std::to_string(seed()))).string();
        while (std::filesystem::exists(root));
        std::filesystem::create_directories(root);
    }
    ~Install() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;

    void writeText(const std::string& name, const std::string& text) const {
        std::ofstream(root + "/" + name, std::ios::binary) << text;
    }
    void writeRaw(const std::string& name, const std::vector<int16_t>& samples) const {
        std::vector<char> bytes(2 * samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            bytes[2 * i] = static_cast<char>(samples[i] & 0xff);
            bytes[2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xff);
        }
        std::ofstream(root + "/" + name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string root;
};

// One looped sine zone over every key and velocity.
void writeSineSet(const Install& install) {
    install.writeText("sf.txt", "<Sine>");
    std::vector<int16_t> s(44100);
    const double f = 262 * 44100.0 / (44100 - 3);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(20000 * std::sin(2 * kPi * f * i / 44100.0));
    install.writeRaw("sine.raw", s);
    install.writeText("Sine.SF.txt",
                      "<Sine test><0>\n<1><sine><1><0><44100><0><0><0><0><0><0><0><0><0><0><0><0>"
                      "<0><127><0><127><1><1><0><-0.02><0><0><0><<<end>");
}

constexpr int kFrames = 440;

struct Result {
    double nsPerVoiceSample;
    double voiceStageFactor;
    double wholeFactor;
};

enum class Set { SharedSine, Realistic, StereoLoops };

// 64 keys (notes 36..99) x 2 velocity layers. Looped zones hold 1 s, one-shot
// zones 5 s (longer than a measurement, so they sound throughout). Each zone
// is tuned back to about its own pitch so that the one-shots last.
void writeRealisticSet(const Install& install) {
    install.writeText("sf.txt", "<Realistic>");
    std::string d = "<Realistic test><0>\n";
    for (int z = 0; z < 128; ++z) {
        const int note = 36 + z / 2, layer = z % 2;
        const bool looped = ((note - 36) / 16) % 2 == 0;
        const int frames = looped ? 44100 : 5 * 44100;
        std::vector<int16_t> s(frames);
        const double f = 110.0 * (1.0 + 0.37 * z / 128.0);
        uint32_t noise = 12345u + static_cast<uint32_t>(z);
        for (int i = 0; i < frames; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = i / 44100.0;
            const double env = looped ? 1.0 : std::exp(-0.4 * t);
            const double v = std::sin(2 * kPi * f * t) + 0.4 * std::sin(2 * kPi * 2.01 * f * t) +
                             0.05 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
            s[i] = static_cast<int16_t>(15000 * env * v);
        }
        char name[16];
        std::snprintf(name, sizeof name, "z%03d", z);
        install.writeRaw(std::string(name) + ".raw", s);
        char rec[256];
        std::snprintf(rec, sizeof rec,
                      "<1><%s><%d><0><44100><0><0><0><0><0><0><0><0><0><0><0><0>"
                      "<%d><%d><%d><%d><1><1><%d><%.2f><0><0><0>\n",
                      name, looped ? 1 : 0, note + 12, note + 12, layer ? 64 : 0, layer ? 127 : 63, 60 - note,
                      0.1 * (z % 7) - 0.3);
        d += rec;
    }
    d += "<<<end>";
    install.writeText("Realistic.SF.txt", d);
}

void writeStereoLoopSet(const Install& install) {
    install.writeText("sf.txt", "<Stereo>");
    std::string d = std::string(kExtendedMark) + "\n<Stereo loop test><0>\n";
    std::string rules;
    const int frames = 52920, loopStart = 8820;  // 1.2 s, the loop from 0.2 s
    for (int z = 0; z < 128; ++z) {
        const int note = 36 + z / 2, channel = z % 2;
        std::vector<int16_t> s(frames);
        const double f = 110.0 * (1.0 + 0.37 * z / 128.0);
        for (int i = 0; i < frames; ++i) {
            const double t = i / 44100.0;
            s[i] = static_cast<int16_t>(15000 * (std::sin(2 * kPi * f * t) + 0.4 * std::sin(2 * kPi * 2.01 * f * t)));
        }
        char name[16];
        std::snprintf(name, sizeof name, "s%03d", z);
        install.writeRaw(std::string(name) + ".raw", s);
        char rec[256];
        std::snprintf(rec, sizeof rec,
                      "<1><%s><0><0><%d><0><0><0><0><0><0><0><0><0><0><0><0>"
                      "<%d><%d><0><127><%d><%d><%d><0><0><0><0>\n",
                      name, frames, note + 12, note + 12, channel ? 0 : 1, channel ? 1 : 0, 60 - note);
        d += rec;
        rules +=
            "<zone=" + std::to_string(z) + " loop=" + std::to_string(loopStart) + "," + std::to_string(frames) + ">\n";
    }
    d += "<<<end>\n" + rules;
    install.writeText("Stereo.SF.txt", d);
}

Result measure(Set set, int voices, double seconds) {
    Install install;
    if (set == Set::SharedSine)
        writeSineSet(install);
    else if (set == Set::Realistic)
        writeRealisticSet(install);
    else
        writeStereoLoopSet(install);
    install.writeText("MaxVoices.txt", "1024");
    auto rig = std::make_unique<testing_support::InstrumentRig>(install.root);
    Instrument& in = rig->instrument;
    in.setValue(kReso, 0.3f);
    in.setValue(kVol, 0.1f);
    in.setValue(kEffType, 0.f);  // effects off: no distortion, chain bypassed
    in.setValue(kEffMix, 0.f);
    in.setValue(kEnsMix, 0.f);
    std::vector<float> l(kFrames), r(kFrames);
    float* out[2] = {l.data(), r.data()};
    in.render(out, kFrames, true);
    in.render(out, kFrames, true);                                    // the set is loaded now
    const int notes = set == Set::StereoLoops ? voices / 2 : voices;  // two zones per note
    for (int i = 0; i < notes; ++i) {
        const int note = set == Set::SharedSine ? 36 + (i * 7) % 60 : 36 + i % 64;
        const int velocity = set == Set::SharedSine ? 100 : ((i / 64) % 2 ? 100 : 40);
        rig->midi({{0, 0x90, note, velocity}});
    }
    if (in.engine().voiceCount() != static_cast<uint32_t>(voices)) {
        std::fprintf(stderr, "expected %d voices, have %u\n", voices, in.engine().voiceCount());
        std::exit(1);
    }
    const int slices = std::max(1, static_cast<int>(seconds * 44100 / kFrames));

    // The voice stage alone, as the driver calls it once per slice.
    SliceContext ctx;
    for (int i = 0; i < kNumStored; ++i) ctx.v[i] = in.currentValue(i);
    ctx.sampleRate = 44100.f;
    ctx.denormal = &InstrumentProbe::denormal(in);
    auto t0 = Clock::now();
    for (int s = 0; s < slices; ++s) {
        ctx.renderedFrames = static_cast<uint32_t>(s) * kFrames;
        ctx.sliceCounter = static_cast<uint32_t>(s);
        InstrumentProbe::engine(in).mixVoices(l.data(), r.data(), 0, kFrames, ctx, InstrumentProbe::pitch(in),
                                              InstrumentProbe::effects(in).voiceModulation());
    }
    const double voiceSeconds = std::chrono::duration<double>(Clock::now() - t0).count();

    // The whole instrument through processReplacing.
    t0 = Clock::now();
    for (int s = 0; s < slices; ++s) in.render(out, kFrames, true);
    const double wholeSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (in.engine().voiceCount() != static_cast<uint32_t>(voices)) {
        std::fprintf(stderr, "voices ended during the measurement\n");
        std::exit(1);
    }

    const double audio = slices * kFrames / 44100.0;
    return {voices ? voiceSeconds * 1e9 / (static_cast<double>(slices) * kFrames * voices) : 0.0, audio / voiceSeconds,
            audio / wholeSeconds};
}

double median(std::vector<double> x) {
    std::sort(x.begin(), x.end());
    const std::size_t n = x.size();
    return n % 2 ? x[n / 2] : 0.5 * (x[n / 2 - 1] + x[n / 2]);
}

void report(const char* name, Set set, int voices, double seconds, int runs) {
    std::vector<double> ns, stage, whole;
    for (int run = 0; run < runs; ++run) {
        const Result res = measure(set, voices, seconds);
        ns.push_back(res.nsPerVoiceSample);
        stage.push_back(res.voiceStageFactor);
        whole.push_back(res.wholeFactor);
    }
    // The fastest run has the lowest cost and the highest factors.
    std::printf("%-12s %6d %8.2f %8.2f %10.1f %8.1f %10.1f %8.1f\n", name, voices,
                *std::min_element(ns.begin(), ns.end()), median(ns), *std::max_element(stage.begin(), stage.end()),
                median(stage), *std::max_element(whole.begin(), whole.end()), median(whole));
    std::fflush(stdout);
}

// The instrument with its set loaded and no notes, effects off: CPU time per
// second of audio.
void reportIdle(double seconds, int runs) {
    std::vector<double> us;
    for (int run = 0; run < runs; ++run) us.push_back(1e6 / measure(Set::SharedSine, 0, seconds).wholeFactor);
    std::printf("%-12s %6s %8s %8s %10s %8s %10.1f %8.1f  (us of CPU per second of audio)\n", "idle", "0", "-", "-",
                "-", "-", *std::min_element(us.begin(), us.end()), median(us));
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    // Optionally only some shared-sine rows: voice counts separated by commas
    // (0 for idle), e.g. "1,16" to profile the small batches; and a vector
    // width forced on every batch (1, 4 or 8 lanes; 0: by voice count).
    std::vector<int> only;
    bool listOk = true;
    const int lanes = argc > 4 ? std::atoi(argv[4]) : 0;
    if (argc > 3 && std::strcmp(argv[3], "all") != 0) {
        for (const char* p = argv[3]; *p;) {
            char* end = nullptr;
            const long n = std::strtol(p, &end, 10);
            if (end == p || n < 0 || n > 1024) {
                listOk = false;
                break;
            }
            only.push_back(static_cast<int>(n));
            p = *end == ',' ? end + 1 : end;
            if (*end && *end != ',') {
                listOk = false;
                break;
            }
        }
    }
    if (!(seconds > 0.0) || runs < 1 || !listOk || (argc > 3 && only.empty() && std::strcmp(argv[3], "all") != 0) ||
        (lanes != 0 && lanes != 1 && lanes != 4 && lanes != 8 && lanes != 16)) {
        std::fprintf(stderr,
                     "usage: bench_voices [SECONDS per voice count, default 2] [RUNS, default 5] "
                     "[VOICES,... (shared sine only; 0: idle) or all] [LANES: 1, 4, 8 or 16 on every batch]\n");
        return 2;
    }
    setVoiceBatchLanes(lanes);
    std::printf("voice loops: %s build%s; %d runs each: best and median\n", voiceKernelName(voiceKernel()),
                voiceKernelSupported(VoiceKernel::Avx512) ? "" : " (the processor lacks AVX-512F/VL)", runs);
    if (lanes)
        std::printf("every batch %d lane%s wide\n", lanes, lanes > 1 ? "s" : "");
    else
        std::printf("batch widths by voice count: 1 voice %d lane, 2 to 4 voices %d lanes, to 16 %d lanes, more %d\n",
                    lanesForVoices(1), lanesForVoices(4), lanesForVoices(16), lanesForVoices(32));
    std::printf("%-12s %6s %17s %19s %19s\n", "", "", "ns / voice-sample", "voice stage x real", "instrument x real");
    std::printf("%-12s %6s %8s %8s %10s %8s %10s %8s\n", "set", "voices", "best", "median", "best", "median", "best",
                "median");
    if (!only.empty()) {
        for (int voices : only) {
            if (voices == 0)
                reportIdle(seconds * 4, runs);
            else
                report("shared sine", Set::SharedSine, voices, voices >= 256 ? seconds / 4 : seconds, runs);
        }
        return 0;
    }
    for (int voices : {1, 4, 8, 16, 64, 256, 1024})
        report("shared sine", Set::SharedSine, voices, voices >= 256 ? seconds / 4 : seconds, runs);
    // Each run lasts under the 5 s of the one-shot samples.
    report("realistic", Set::Realistic, 1024, std::min(seconds / 2, 1.5), runs);
    report("stereo loops", Set::StereoLoops, 1024, std::min(seconds / 2, 1.5), runs);
    reportIdle(seconds * 4, runs);
    return 0;
}
