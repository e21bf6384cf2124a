// Prints the real-time factor of the whole instrument (voices, ensemble,
// effect chain, DC blocker, delays, master volume) for several voice counts,
// rendering 512-frame host blocks at 44.1 kHz on one core.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/IvorelSynth.h"
#include "support/TestHost.h"
#include "support/TestInstall.h"

using namespace ivorel;

namespace {

// Builds a complete instrument in a temporary installation, starts the requested number of voices
// and times how fast it renders blocks. The main function calls this once per table row, so no
// voices or effect tails pass from one case to the next. Set files, parameters, warm-up blocks and
// notes must come in that order before the clock starts.
double realTimeFactor(int voices, float effType, bool looped, double seconds) {
    testing_support::TempInstall install;
    install.writeSineSet();
    install.writeText("MaxVoices.txt", "1024");
    auto synth = std::make_unique<IvorelSynthEdit>(&testing_support::testHost);
    synth->setParameter(kEffType, effType);
    synth->setParameter(kEffMix, 0.5f);
    synth->setParameter(kEnsMix, 0.5f);
    synth->setParameter(kDelMix1, 0.3f);
    synth->setParameter(kReso, 0.5f);
    (void)looped;
    const int frames = 512;
    std::vector<float> l(frames), r(frames);
    float* out[2] = {l.data(), r.data()};
    // These untimed blocks keep start-up work, such as loading the set, out of the measurement.
    synth->processReplacing(nullptr, out, frames);
    synth->processReplacing(nullptr, out, frames);
    std::vector<testing_support::MidiList::Msg> msgs;
    // Notes stay within 36 to 95. As 7 and 60 share no factor, the first 60 notes all differ, and
    // voice 60 is back at note 36.
    for (int i = 0; i < voices; ++i) msgs.push_back({0, 0x90, 36 + (i * 7) % 60, 100});
    // Separate lists: a note may repeat, and every note-on starts a voice.
    for (const auto& m : msgs) {
        testing_support::MidiList one({m});
        synth->processEvents(one.list);
    }
    // For 5 s this is 430 whole blocks, or 4.99 s of audio; the result is computed from the
    // blocks, not from the seconds.
    const int blocks = static_cast<int>(seconds * 44100 / frames);
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b) synth->processReplacing(nullptr, out, frames);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return blocks * frames / 44100.0 / elapsed;
}

}  // namespace

int main() {
    std::printf("%-8s %-28s %12s\n", "voices", "effect type", "x real time");
    // The type values count from 0 while the printed names count from 1, so 77 goes with "78.".
    struct Case { int voices; float type; const char* name; } cases[] = {
        {1, 0.f, "1. Resonator"},       {12, 0.f, "1. Resonator"},       {32, 0.f, "1. Resonator"},
        {64, 0.f, "1. Resonator"},      {12, 77.f, "78. Distortion"},    {64, 77.f, "78. Distortion"},
        {12, 10.f, "11. Reverb"},       {64, 129.f, "130. Dist+Sub+XF"},
    };
    for (const Case& c : cases)
        std::printf("%-8d %-28s %12.1f\n", c.voices, c.name, realTimeFactor(c.voices, c.type, true, 5.0));
    return 0;
}
