// The pitch-shift kernel and the processors built on it: sub oscillator,
// pitch shifter and ensemble.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/Ensemble.h"
#include "effects/PitchShiftCore.h"
#include "effects/PitchShifter.h"
#include "effects/SubOscillator.h"
#include "tests/effects/EffectsTestUtil.h"

namespace ivorel::test {
namespace {

// One cycle spans 4096 entries, so 512 is 45 degrees and 1024 is the peak. 32767 * sin(45 degrees)
// = 23169.77 is stored truncated, not rounded.
TEST(SineTable16Test, QuarterWaveEntries) {
    const int16_t* t = sineTable16();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[512], 23169);
    EXPECT_EQ(t[1024], 32767);
}

// A core whose ring holds ring[i] = i, with the given write index and read position.
PitchShiftCore rampCore(int w, float p) {
    PitchShiftCore c;
    // Since each entry equals its index, an interpolated read returns the position it was taken
    // from, which reveals the tap in use.
    for (int i = 0; i < PitchShiftCore::kSize; ++i) c.ring()[i] = static_cast<float>(i);
    c.setPositions(w, p);
    return c;
}

// The expected values also fix the order inside shift: the input is stored at the write index and
// the read position moves on by the ratio before the taps are read. That is why the unused tap
// would average the new -7 with entry 101, and why both cases read at 2148.5.
TEST(PitchShiftCoreTest, WindowPicksTapBAtZeroDistanceAndTapAAtHalfRing) {
    // Distance 0: window 0, so only tap B (2048 entries past the read position).
    PitchShiftCore near = rampCore(100, 100.f);
    EXPECT_FLOAT_EQ(near.shift(-7.f, 0.5f, 0.f), 2148.5f);  // tap A would be mean(-7, 101) = 47
    // Distance 2048: window 1, only tap A.
    PitchShiftCore far = rampCore(100, 2148.f);
    EXPECT_FLOAT_EQ(far.shift(-7.f, 0.5f, 0.f), 2148.5f);  // tap B would be 47
    EXPECT_EQ(far.writeIndex(), 101);
    EXPECT_FLOAT_EQ(far.readPosition(), 2148.5f);
}

// With tap A = 1 and tap B = 0 the output is the window itself: the table
// entry times the double 1/32767, rounded once (a float reciprocal lands one
// unit lower at these distances).
TEST(PitchShiftCoreTest, WindowIsScaledInDouble) {
    const struct {
        int dist;
        float window;
    } cases[] = {{26, 0x1.46828ep-6f}, {30, 0x1.7882f2p-6f}, {40, 0x1.f683eep-6f}, {52, 0x1.46828ep-5f}};
    for (const auto& c : cases) {
        PitchShiftCore core;
        core.ring()[0] = core.ring()[1] = 1.f;  // tap A at read position 0 (ratio 0 keeps it there)
        core.setPositions(c.dist, 0.f);
        EXPECT_EQ(core.shift(0.f, 0.0, 0.f), c.window) << c.dist;
    }
}

TEST(PitchShiftCoreTest, ReadPositionWrapsAndStaysInTheRing) {
    PitchShiftCore c = rampCore(0, 4095.75f);
    c.shift(0.f, 0.5f, 0.f);
    EXPECT_FLOAT_EQ(c.readPosition(), 0.25f);
    c.shift(0.f, -3.f, 0.f);  // a negative ratio stops at the ring start
    EXPECT_EQ(c.readPosition(), 1e-20f);
    for (float ratio :
         {5000.f, 1e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(std::isfinite(c.shift(1.f, ratio, 1e-20f)));
            EXPECT_GE(c.readPosition(), 0.f);
            EXPECT_LT(c.readPosition(), 4096.f);
        }
    }
}

// Zero crossings per second of x from index from on.
double crossingRate(const std::vector<float>& x, int from, double rate) {
    int n = 0;
    // Zero counts as positive, so a sample of exactly 0 does not add a crossing. A sine crosses
    // twice per cycle, about 880 per second at 440 Hz, which is why the caller compares two rates
    // instead of reading off a pitch.
    for (size_t i = from + 1; i < x.size(); ++i) n += (x[i - 1] < 0.f) != (x[i] < 0.f);
    return n * rate / (x.size() - from);
}

TEST(PitchShiftCoreTest, RatioSetsThePitch) {
    for (float ratio : {0.5f, 1.f, 1.025f}) {
        PitchShiftCore c;
        const int n = 44100;
        Stereo in = sine(n, 440, 44100);
        std::vector<float> out(n);
        float d = 1e-20f;
        for (int i = 0; i < n; ++i, d = -d) out[i] = c.shift(in.l[i], ratio, d);
        // Skipping 8192 samples, two ring lengths, leaves out the stretch in which the taps still
        // read the initially empty ring.
        EXPECT_NEAR(crossingRate(out, 8192, 44100) / crossingRate(in.l, 8192, 44100), ratio, 0.03) << ratio;
    }
}

TEST(SubOscillatorTest, CombinedModeIsHalfInputHalfOctaveDown) {
    Shared sh;
    EffectShared shared = sh.get();
    EffectParams p;  // the program's mix and depth do not matter in combined mode
    p.mix = 0.9f;
    p.depth = 0.7f;
    p.rate = 0.6f;
    SubOscillator sub;
    PitchShiftCore refL, refR;
    const int n = 3000;
    Stereo in = sine(n, 300, 44100), out = in;
    // Taken before the processor gets the shared state, so that the reference starts from the same
    // offset. The sign flips once per frame, and both channels of a frame use the same value.
    float d = sh.denormal.value;
    sub.process(out.l.data(), out.r.data(), 0, n, true, p, shared);
    for (int i = 0; i < n; ++i, d = -d) {
        const float yl = refL.shift(in.l[i], 0.5f, d), yr = refR.shift(in.r[i], 0.5f, d);
        ASSERT_NEAR(out.l[i], 0.5f * in.l[i] + 0.5f * yl, 1e-6f) << i;
        ASSERT_NEAR(out.r[i], 0.5f * in.r[i] + 0.5f * yr, 1e-6f) << i;
    }
}

TEST(PitchShifterTest, RatioRunsFromOctaveDownToUnison) {
    EffectParams p;
    // With depth 0 the modulation value 0.7 has no effect.
    EXPECT_FLOAT_EQ(PitchShifter::ratio(0.7f, p), 0.5f);  // depth 0, base 0
    p.base = 1.f;
    EXPECT_FLOAT_EQ(PitchShifter::ratio(0.7f, p), 1.f);
    p.base = 0.f;
    p.depth = 1.f;
    // Full depth with modulation 1 reaches unison even from base 0.
    EXPECT_FLOAT_EQ(PitchShifter::ratio(1.f, p), 1.f);
}

TEST(EnsembleTest, LowMixLeavesSliceAndStateAlone) {
    Ensemble ens;
    DenormalOffset d;
    Stereo in = sine(440, 300, 44100), out = in;
    ens.process(out.l.data(), out.r.data(), 0, 440, 0.5f, 0.009f, d);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
    // Untouched positions show that the cores did not run at all, rather than running with their
    // output thrown away.
    EXPECT_EQ(ens.core(0).writeIndex(), 0);
    EXPECT_EQ(ens.core(1).readPosition(), 0.f);
    // NaN has to take the same early way out; mixing with it would turn the whole slice into NaN.
    ens.process(out.l.data(), out.r.data(), 0, 440, 0.5f, std::numeric_limits<float>::quiet_NaN(), d);
    EXPECT_EQ(out.l, in.l);
}

TEST(EnsembleTest, ZeroAmountActsAsAThousandth) {
    // The ratios are 1 + 0.025 * a on the left and 1 - 0.015 * a on the right, with a = 0.001
    // standing in for 0. The voices therefore stay slightly detuned.
    EXPECT_FLOAT_EQ(Ensemble::ratioLeft(0.f), 1.000025f);
    EXPECT_FLOAT_EQ(Ensemble::ratioRight(0.f), 0.999985f);
    EXPECT_FLOAT_EQ(Ensemble::ratioLeft(1.f), 1.025f);
    EXPECT_FLOAT_EQ(Ensemble::ratioRight(1.f), 0.985f);
}

TEST(EnsembleTest, FullMixFeedsTheLeftShiftIntoTheRight) {
    Ensemble ens;
    DenormalOffset d;
    PitchShiftCore refL, refR;
    const int n = 2000;
    Stereo in = sine(n, 500, 44100), out = in;
    float dv = d.value;
    ens.process(out.l.data(), out.r.data(), 0, n, 1.f, 1.f, d);
    for (int i = 0; i < n; ++i, dv = -dv) {
        const float yl = refL.shift(in.l[i], 1.025, dv);
        // The right core takes the shifted left sample of the same frame, so the left one must run
        // first. Both outputs are purely wet here.
        const float yr = refR.shift(yl + in.r[i], 0.985, dv);
        ASSERT_FLOAT_EQ(out.l[i], yl) << i;
        ASSERT_FLOAT_EQ(out.r[i], yr) << i;
    }
}

}  // namespace
}  // namespace ivorel::test
