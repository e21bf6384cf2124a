// Resonator, flanger, crossfade mixer and amplitude modulator, each driven on
// its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/AmplitudeModulator.h"
#include "effects/CrossfadeMixer.h"
#include "effects/Effects.h"
#include "effects/Flanger.h"
#include "effects/Resonator.h"
#include "tests/effects/EffectsTestUtil.h"

namespace ivorel::test {
namespace {

EffectParams params(float base, float depth, float feed, float mix, float rate = 0.f, int shape = 0) {
    EffectParams p;
    p.base = base;
    p.depth = depth;
    p.feed = feed;
    p.mix = mix;
    p.rate = rate;
    p.shape = shape;
    return p;
}

// One processor on its own with the LFO tables, feedback gain and denormal
// offset it shares in the chain; kNoOffset starts the offset at 0 so exact
// values show.
constexpr bool kNoOffset = true;
template <class Processor>
struct Solo {
    explicit Solo(bool noOffset = false) {
        if (noOffset) sh.denormal.value = 0.f;
    }
    Solo(const Solo&) = delete;  // shared refers to sh
    void run(Stereo& b, const EffectParams& p, int count) {
        proc.process(b.l.data(), b.r.data(), 0, count, false, p, shared);
    }
    Shared sh;
    EffectShared shared = sh.get();
    Processor proc;
};

TEST(ResonatorTest, CoefficientSettlesAtTheEndsOfItsRange) {
    for (auto [base, expect] : {std::pair{0.f, -0.95f}, std::pair{1.f, -0.3f}, std::pair{5.f, -0.3f}}) {
        Solo<Resonator> res;
        Stereo buf(440);
        for (int slice = 0; slice < 300; ++slice) res.run(buf, params(base, 0, 0, 1), 440);
        EXPECT_NEAR(res.proc.coefficient(), expect, 1e-4) << base;
    }
}

TEST(ResonatorTest, WetOutputWithoutFeedbackIsAnAllPass) {
    // At a fixed coefficient the six stages pass all energy: the impulse
    // response's energy is that of the impulse.
    Solo<Resonator> res(kNoOffset);
    Stereo buf(8192);
    buf.l[0] = 1.f;
    buf.r[0] = -1.f;
    res.run(buf, params(0, 0, 0, 1), buf.size());
    double el = 0, er = 0;
    for (int i = 0; i < buf.size(); ++i) {
        el += buf.l[i] * buf.l[i];
        er += buf.r[i] * buf.r[i];
    }
    EXPECT_NEAR(el, 1.0, 1e-3);
    EXPECT_NEAR(er, 1.0, 1e-3);
    EXPECT_NEAR(buf.l[0], std::pow(-0.95f, 6), 1e-6);  // first sample: a^6
}

TEST(ResonatorTest, DryMixPassesTheInputAndFeedSetsTheSharedGain) {
    Solo<Resonator> res;
    Stereo in = sine(440, 500, 44100), buf = in;
    res.run(buf, params(0.3f, 0.5f, 1.f, 0.f, 0.5f), 440);
    for (int i = 0; i < 440; ++i) ASSERT_NEAR(buf.l[i], in.l[i], 1e-12);
    EXPECT_FLOAT_EQ(res.sh.feedback.value(), 0.79794f);
}

TEST(FlangerTest, ImpulseResponseAfterResetAtMixHalf) {
    // Base 0, depth 0: the tap sits 311 ring steps (155.5 samples) behind,
    // so an impulse returns as two half-height ring entries 155 and 156
    // samples later, scaled by 0.5 * 0.75 * mix.
    Solo<Flanger> flg(kNoOffset);
    Stereo buf(400);
    buf.l[10] = 1.f;
    buf.r[10] = 2.f;
    flg.run(buf, params(0, 0, 0, 0.5f), 400);
    for (int i = 0; i < 400; ++i) {
        float expect = i == 10 ? 0.5f : (i == 165 || i == 166) ? 0.1875f * 0.5f : 0.f;
        ASSERT_NEAR(buf.l[i], expect, 1e-7) << i;
        ASSERT_NEAR(buf.r[i], 2.f * expect, 1e-7) << i;
    }
}

TEST(FlangerTest, FirstOutputsAfterClearAreHalfTheInput) {
    Solo<Flanger> flg;
    Stereo noise = sine(4000, 900, 44100), buf = noise;
    flg.run(buf, params(0.5f, 1, 0.9f, 1, 0.8f), 4000);
    flg.proc.clear();
    EXPECT_EQ(flg.proc.writeIndex(), 0);
    EXPECT_EQ(flg.proc.position(), 0.f);
    // Base 0: the tap starts 155 samples back and has moved less than 70
    // ring steps closer after 50 samples, so it still reads silence.
    Stereo in = sine(50, 300, 44100), out = in;
    flg.run(out, params(0.f, 1, 0.9f, 1, 0.8f), 50);
    for (int i = 0; i < 50; ++i) ASSERT_NEAR(out.l[i], 0.5f * in.l[i], 1e-6) << i;
    EXPECT_FLOAT_EQ(flg.sh.feedback.value(), 0.995f * 0.9f);
}

TEST(FlangerTest, TapPositionGlidesWithDoublePrecisionFactors) {
    // Depth 0: the target is the base, 0.3. The position after n samples from
    // 0, each step 0.995 * s + 0.005 * t in double rounded to float (factors
    // rounded to float would give 0x1.e09b66p-7, 0x1.e46e1p-4, 0x1.312878p-2).
    Solo<Flanger> flg;
    Stereo buf(1000);
    const std::pair<int, float> steps[] = {
        {1, 0x1.89374cp-10f}, {9, 0x1.e09b64p-7f}, {90, 0x1.e46decp-4f}, {900, 0x1.3127ep-2f}};
    for (auto [n, expect] : steps) {
        flg.run(buf, params(0.3f, 0.f, 0.f, 1.f), n);
        EXPECT_EQ(flg.proc.position(), expect) << n;
    }
}

TEST(FlangerTest, TapShiftAndFeedbackTakeTheirProductsAsWritten) {
    // Positions where s * depth * (1 - base) taken from the left and
    // s * (depth * (1 - base)) land on different sides of an integer.
    struct Tap {
        float s, depth, base;
        int shift;  // the other order gives shift + 1 or shift - 1
    };
    const Tap taps[] = {{0x1.fa1794p-1f, 0x1.147ae2p-1f, 0.25f, 198},
                        {0x1.a1a3a8p-1f, 0x1.d70a3ep-1f, 0x1.ccccccp-2f, 263},
                        {0x1.b97aaep-1f, 0x1.428f5cp-1f, 0x1.eb851ep-4f, 183},
                        {0.f, 1.f, 0.f, 0},
                        {1.f, 1.f, 0.f, 306}};
    for (const Tap& t : taps) EXPECT_EQ(flangerTapShift(t.s, t.depth, t.base), t.shift) << t.s;

    // The feedback target 0.995 * feed in double, rounded once: for feed 0.17
    // the float product is one ulp higher (0x1.5a6b52p-3).
    Solo<Flanger> flg;
    Stereo buf(16);
    flg.run(buf, params(0.f, 0.f, 0x1.5c28f6p-3f, 1.f), 16);
    EXPECT_EQ(flg.sh.feedback.value(), 0x1.5a6b5p-3f);
}

TEST(CrossfadeMixerTest, DepthZeroWeighsPathAByBase) {
    Shared sh;
    sh.denormal.value = 0.f;
    EffectShared shared = sh.get();
    CrossfadeScratch scratch;
    for (int i = 0; i < 64; ++i) {
        scratch.al[i] = 1.f;
        scratch.ar[i] = 2.f;
        scratch.bl[i] = -1.f;
        scratch.br[i] = 4.f;
    }
    CrossfadeMixer mixer;
    Stereo out(100);
    mixer.process(out.l.data(), out.r.data(), 20, 64, scratch, params(0.25f, 0, 0, 0, 0.7f), shared);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(out.l[i], 0.f);  // before start: untouched
    for (int i = 20; i < 84; ++i) {
        ASSERT_FLOAT_EQ(out.l[i], 0.25f * 1 + 0.75f * -1) << i;
        ASSERT_FLOAT_EQ(out.r[i], 0.25f * 2 + 0.75f * 4) << i;
    }
    EXPECT_EQ(out.l[84], 0.f);
}

TEST(AmplitudeModulatorTest, MixOnePassesAndMixZeroWithoutDepthSilences) {
    Shared sh;
    EffectShared shared = sh.get();
    AmplitudeModulator am;
    Stereo in = sine(440, 200, 44100), a = in, b = in;
    am.process(a.l.data(), a.r.data(), 0, 440, params(0, 1, 0, 1, 0.9f, 2), shared);
    for (int i = 0; i < 440; ++i) ASSERT_NEAR(a.l[i], in.l[i], 1e-7);
    am.process(b.l.data(), b.r.data(), 0, 440, params(0, 0, 0, 0, 0.9f, 2), shared);
    for (int i = 0; i < 440; ++i) ASSERT_EQ(b.l[i], 0.f);
}

TEST(AmplitudeModulatorTest, FullModulationFollowsTheSmoothedLfo) {
    // Rate 0 and the Sqre shape hold L at 0.99; s glides toward 0.99 / 0.05 * 0.05.
    Shared sh;
    sh.denormal.value = 0.f;
    EffectShared shared = sh.get();
    AmplitudeModulator am;
    Stereo buf(2000);
    for (float& x : buf.l) x = 1.f;
    am.process(buf.l.data(), buf.r.data(), 0, 2000, params(0, 1, 0, 0, 0, 2), shared);
    EXPECT_NEAR(buf.l[0], 0.05f * 0.99f, 1e-6);
    EXPECT_NEAR(buf.l[1999], 0.99f, 1e-4);
}

// The amplitude modulator's gain s * depth * (1 - mix) + mix and the crossfade
// weight s * depth * (1 - base) + base are evaluated in that order: at these
// settings the product depth * (1 - mix) taken first rounds differently. The
// first sample's s is 0.05 * 0.99 (Sqre at rate 0, no offset); path A = 1 and
// B = 0 make the crossfade output its weight.
TEST(ModulationWeightTest, ProductsInTheWrittenOrder) {
    const struct {
        float depth, mix, expect;
    } cases[] = {{0.06f, 0.08f, 0x1.52df36p-4f}, {0.1f, 0.37f, 0x1.7e12c6p-2f}, {0.15f, 0.88f, 0x1.c30426p-1f}};
    for (const auto& c : cases) {
        Shared sh;
        sh.denormal.value = 0.f;
        EffectShared shared = sh.get();
        AmplitudeModulator am;
        Stereo buf(4);
        for (float& x : buf.l) x = 1.f;
        am.process(buf.l.data(), buf.r.data(), 0, 4, params(0, c.depth, 0, c.mix, 0, 2), shared);
        EXPECT_EQ(buf.l[0], c.expect) << c.depth << " " << c.mix;

        Shared sh2;
        sh2.denormal.value = 0.f;
        EffectShared shared2 = sh2.get();
        CrossfadeScratch scratch;
        scratch.al[0] = 1.f;
        CrossfadeMixer mixer;
        Stereo out(4);
        mixer.process(out.l.data(), out.r.data(), 0, 4, scratch, params(c.mix, c.depth, 0, 0, 0, 2), shared2);
        EXPECT_EQ(out.l[0], c.expect) << c.depth << " " << c.mix;
    }
}

}  // namespace
}  // namespace ivorel::test
