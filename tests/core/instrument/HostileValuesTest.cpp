// Stored values of any kind (from a bank, a patch, a chunk or a host) play
// bounded, finite audio: every parameter at every hostile value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/instrument/Instrument.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;
using testing_support::InstrumentRig;

namespace {

// Loudest sound the default program can make with every value in range:
// the sine at full velocity, Vol at 1 (gain 95.8) and a resonant filter,
// with room to spare.
constexpr float kBound = 2000.f;

struct Outcome {
    long nonFinite = 0;
    float peak = 0.f;
};

// Plays note 60 for 0.3 s and 0.3 s of its release with one value set,
// checking every block.
Outcome playWith(const std::string& folder, int index, float value, float sampleRate) {
    InstrumentRig rig(folder);
    Instrument& synth = rig.instrument;
    rig.setHostSampleRate(sampleRate);
    synth.setValue(index, value);
    std::vector<float> l(441), r(441);
    float* out[2] = {l.data(), r.data()};
    Outcome o;
    auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            synth.render(out, 441, true);
            for (const auto* ch : {&l, &r})
                for (float x : *ch) {
                    if (!std::isfinite(x))
                        ++o.nonFinite;
                    else
                        o.peak = std::max(o.peak, std::fabs(x));
                }
        }
    };
    run(3);  // the sample set loads
    rig.midi({{0, 0x90, 60, 100}});
    run(30);
    rig.midi({{0, 0x80, 60, 0}});
    run(30);
    return o;
}

}  // namespace

TEST(HostileValues, EveryParameterAtEveryHostileValuePlaysBoundedAudio) {
    testing_support::TempInstall install;
    install.writeSineSet();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f, -5.f, 200.f};
    float loudest = 0.f;
    for (int index = 0; index < kNumStored; ++index) {
        for (float v : values) {
            const Outcome o = playWith(install.root, index, v, 44100.f);
            EXPECT_EQ(o.nonFinite, 0) << parameterName(index) << " = " << v;
            EXPECT_LT(o.peak, kBound) << parameterName(index) << " = " << v;
            loudest = std::max(loudest, o.peak);
        }
    }
    // The sweep must have played sound at all, or it proves nothing.
    EXPECT_GT(loudest, 1.f);
}

TEST(HostileValues, WholeProgramsOfHostileValuesPlayBoundedAudio) {
    testing_support::TempInstall install;
    install.writeSineSet();
    const float inf = std::numeric_limits<float>::infinity();
    // Every sound parameter at once (the menu positions stay on the sine set
    // and the plain effect types, so sound is made).
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f, -5.f, 200.f, 1.f};
    for (float v : values) {
        for (int effType : {0, 5, 47, 77, 100, 132}) {
            InstrumentRig rig(install.root);
            Instrument& synth = rig.instrument;
            for (int i = kAttack; i <= kVol; ++i) synth.setValue(i, v);
            synth.setValue(kEffType, static_cast<float>(effType));
            synth.setValue(kEffShape, 3.f);
            synth.setValue(kMultisample, 0.f);
            std::vector<float> l(441), r(441);
            float* out[2] = {l.data(), r.data()};
            long nonFinite = 0;
            float peak = 0.f;
            for (int b = 0; b < 63; ++b) {
                if (b == 3) rig.midi({{0, 0x90, 60, 127}, {0, 0x90, 67, 127}});
                synth.render(out, 441, true);
                for (const auto* ch : {&l, &r})
                    for (float x : *ch) {
                        if (!std::isfinite(x))
                            ++nonFinite;
                        else
                            peak = std::max(peak, std::fabs(x));
                    }
            }
            EXPECT_EQ(nonFinite, 0) << v << " type " << effType;
            EXPECT_LT(peak, kBound) << v << " type " << effType;
        }
    }
}

TEST(HostileValues, StoredValuesKeepTheirBytes) {
    testing_support::TempInstall install;
    InstrumentRig rig(install.root);
    rig.instrument.setValue(kVol, -1e30f);
    rig.instrument.setValue(kSustain, std::numeric_limits<float>::infinity());
    EXPECT_EQ(rig.instrument.currentValue(kVol), -1e30f);
    EXPECT_EQ(rig.instrument.value(0, kSustain), std::numeric_limits<float>::infinity());
}

TEST(HostileValues, AppliedValuesAreHeldToTheirRange) {
    struct Case {
        int index;
        float stored, applied;
    } cases[] = {
        {kVol, -1e30f, 0.f},          {kVol, 1e30f, 1.f},    {kSustain, std::nanf(""), 0.f}, {kVelo, 200.f, 1.f},
        {kCutoff, 0.25f, 0.25f},      {kEffFeed, -5.f, 0.f}, {kEffType, 200.f, 200.f},       {kEffShape, -5.f, -5.f},
        {kMultisample, 1e30f, 1e30f}, {kLearn, 7.f, 7.f},
    };
    for (const Case& c : cases) EXPECT_EQ(appliedValue(c.index, c.stored), c.applied) << parameterName(c.index);
}
