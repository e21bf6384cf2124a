// Prints the cost of the voice stage (sample reading, interpolation, voice
// filter, gain smoothing, mixing) for 12, 64, 256 and 1024 sounding voices on
// looped zones, at 44.1 kHz in 440-frame slices on one core, and the
// real-time factor of the whole instrument at the same voice counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/IvorelSynth.h"
#include "support/TestHost.h"
#include "support/TestInstall.h"

using namespace ivorel;
using Clock = std::chrono::steady_clock;

namespace {

struct Result {
    double nsPerVoiceSample;
    double voiceStageFactor;
    double wholeFactor;
};

Result measure(int voices, double seconds) {
    testing_support::TempInstall install;
    install.writeSineSet();  // one looped zone over every key
    install.writeText("MaxVoices.txt", "1024");
    auto synth = std::make_unique<IvorelSynthEdit>(&testing_support::testHost);
    synth->setParameter(kReso, 0.3f);
    synth->setParameter(kVol, 0.1f);
    const int frames = 440;
    std::vector<float> l(frames), r(frames);
    float* out[2] = {l.data(), r.data()};
    synth->processReplacing(nullptr, out, frames);
    synth->processReplacing(nullptr, out, frames);  // the set is loaded now
    for (int i = 0; i < voices; ++i) {
        testing_support::MidiList one({{0, 0x90, 36 + (i * 7) % 60, 100}});
        synth->processEvents(one.list);
    }
    if (synth->engine.voiceCount() != static_cast<uint32_t>(voices)) {
        std::fprintf(stderr, "expected %d voices, have %u\n", voices, synth->engine.voiceCount());
        std::exit(1);
    }
    const int slices = static_cast<int>(seconds * 44100 / frames);

    // The voice stage alone, as the driver calls it once per slice.
    SliceContext ctx;
    for (int i = 0; i < kNumStored; ++i) ctx.v[i] = synth->getParameter(i);
    ctx.sampleRate = 44100.f;
    ctx.denormal = &synth->denormal;
    auto t0 = Clock::now();
    for (int s = 0; s < slices; ++s) {
        ctx.renderedFrames = static_cast<uint32_t>(s) * frames;
        ctx.sliceCounter = static_cast<uint32_t>(s);
        synth->engine.mixVoices(l.data(), r.data(), 0, frames, ctx, synth->pitch, *synth->effects);
    }
    const double voiceSeconds = std::chrono::duration<double>(Clock::now() - t0).count();

    // The whole instrument through processReplacing.
    t0 = Clock::now();
    for (int s = 0; s < slices; ++s) synth->processReplacing(nullptr, out, frames);
    const double wholeSeconds = std::chrono::duration<double>(Clock::now() - t0).count();

    const double audio = slices * frames / 44100.0;
    return {voiceSeconds * 1e9 / (static_cast<double>(slices) * frames * voices), audio / voiceSeconds,
            audio / wholeSeconds};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    if (!(seconds > 0.0)) {
        std::fprintf(stderr, "usage: bench_voices [SECONDS per voice count, default 4]\n");
        return 2;
    }
    std::printf("best of three runs (other load on the machine only ever slows a run down)\n");
    std::printf("%-8s %18s %22s %22s\n", "voices", "ns / voice-sample", "voice stage x real", "instrument x real");
    for (int voices : {12, 64, 256, 1024}) {
        Result res = measure(voices, voices >= 256 ? seconds / 4 : seconds);
        for (int run = 1; run < 3; ++run) {
            const Result again = measure(voices, voices >= 256 ? seconds / 4 : seconds);
            if (again.nsPerVoiceSample < res.nsPerVoiceSample) {
                res.nsPerVoiceSample = again.nsPerVoiceSample;
                res.voiceStageFactor = again.voiceStageFactor;
            }
            res.wholeFactor = std::max(res.wholeFactor, again.wholeFactor);
        }
        std::printf("%-8d %18.2f %22.1f %22.1f\n", voices, res.nsPerVoiceSample, res.voiceStageFactor,
                    res.wholeFactor);
    }
    return 0;
}
