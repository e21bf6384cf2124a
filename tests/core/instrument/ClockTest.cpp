// The 32-bit engine clock wraps after 27 hours at 44.1 kHz (12.4 at 96 kHz):
// releases across the wrap keep their length, and voices held for longer
// than half the clock's range keep their level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/instrument/Instrument.h"
#include "tests/support/InstrumentProbe.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;

namespace {

struct Player {
    Player(float rate, const std::string& folder) : rig(folder) {
        rig.setHostSampleRate(rate);
        slice = static_cast<int>(static_cast<double>(rate) * static_cast<double>(0.01f));
        l.resize(slice);
        r.resize(slice);
        for (int b = 0; b < 3; ++b) block();  // the sample set loads
    }
    float block() {
        float* out[2] = {l.data(), r.data()};
        rig.instrument.render(out, slice, true);
        float p = 0.f;
        for (float x : l) p = std::max(p, std::fabs(x));
        return p;
    }
    void midi(int status, int note, int velocity) { rig.midi({{0, status, note, velocity}}); }
    testing_support::InstrumentRig rig;
    Instrument& synth = rig.instrument;
    int slice = 0;
    std::vector<float> l, r;
};

// Slices from note-off until the voice is gone, for a note-off at clock `at`.
int releaseSlices(float rate, uint32_t at, const std::string& folder) {
    Player p(rate, folder);
    p.synth.setValue(kRelease, 0.6f);  // 1.2 s
    const uint32_t held = 20u * static_cast<uint32_t>(p.slice);
    InstrumentProbe::setEngineClock(p.synth, at - held);
    p.midi(0x90, 60, 100);
    for (int b = 0; b < 20; ++b) p.block();
    EXPECT_EQ(p.synth.engineClock(), at);
    p.midi(0x80, 60, 0);
    int slices = 0;
    while (p.synth.engine().voiceCount() > 0 && slices < 100000) {
        p.block();
        ++slices;
    }
    return slices;
}

}  // namespace

TEST(EngineClock, ReleasesAcrossTheWrapKeepTheirLength) {
    testing_support::TempInstall install;
    install.writeSineSet();
    for (float rate : {44100.f, 96000.f}) {
        const int reference = releaseSlices(rate, 1000000u, install.root);
        // Release length in frames for the default program's Release value.
        const int slice = static_cast<int>(static_cast<double>(rate) * static_cast<double>(0.01f));
        ASSERT_GT(reference, 10);
        const uint32_t length = static_cast<uint32_t>(reference) * static_cast<uint32_t>(slice);
        // Note-offs before the wrap: 0.1 s, one slice, one frame, and so that
        // the release ends within the last slice before the wrap, or just after.
        const uint32_t before[] = {
            static_cast<uint32_t>(rate / 10),         static_cast<uint32_t>(slice), 1u, length - 1, length, length + 1,
            length - static_cast<uint32_t>(slice) + 1};
        for (uint32_t b : before)
            EXPECT_EQ(releaseSlices(rate, 0u - b, install.root), reference) << rate << " Hz, " << b << " before";
        EXPECT_EQ(releaseSlices(rate, 0u, install.root), reference) << rate << " Hz, at the wrap";
        EXPECT_EQ(releaseSlices(rate, 7u, install.root), reference) << rate << " Hz, after the wrap";
    }
}

TEST(EngineClock, VoicesHeldForHalfTheClockKeepTheirLevel) {
    testing_support::TempInstall install;
    install.writeSineSet();
    for (float rate : {44100.f, 96000.f}) {
        Player p(rate, install.root);
        p.synth.setValue(kAttack, 1.f);  // 3 s attack: a restart would be plain to hear
        p.synth.setValue(kDecay, 0.f);
        p.synth.setValue(kSustain, 0.5f);
        const uint32_t start = 0xfff00000u;  // the note starts just before the wrap too
        InstrumentProbe::setEngineClock(p.synth, start);
        p.midi(0x90, 60, 100);
        float sustained = 0.f;
        for (int b = 0; b < 400; ++b) sustained = p.block();  // 4 s: in the sustain
        ASSERT_GT(sustained, 0.01f);
        // Hours later: jumps of just under 2^30 frames (a held voice's age
        // saturates there, so no jump may skip that), five of them, so the
        // age passes 2^31 frames and the clock wraps on the way.
        for (int jump = 0; jump < 5; ++jump) {
            InstrumentProbe::setEngineClock(p.synth, p.synth.engineClock() + (1u << 30) - static_cast<uint32_t>(rate));
            for (int b = 0; b < 200; ++b) {
                const float level = p.block();
                ASSERT_NEAR(level, sustained, 0.02f * sustained) << rate << " Hz, jump " << jump << ", block " << b;
            }
        }
        // Released after all that, the voice fades and ends.
        p.midi(0x80, 60, 0);
        int slices = 0;
        while (p.synth.engine().voiceCount() > 0 && slices < 100000) {
            p.block();
            ++slices;
        }
        EXPECT_LT(slices, 100000);
    }
}
