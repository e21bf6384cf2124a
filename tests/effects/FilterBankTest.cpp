#include <gtest/gtest.h>

#include <cmath>

#include "effects/FilterBank.h"
#include "tests/effects/EffectsTestUtil.h"

namespace ivorel::test {
namespace {

EffectParams still(float feed, float mix, float rate = 44100.f) {
    EffectParams p;  // base 0, depth 0: the sweep stays at m = 0
    p.feed = feed;
    p.mix = mix;
    p.sampleRate = rate;
    return p;
}

TEST(FilterBankLayout, A1AtRestWithoutAndWithFullSpread) {
    const FilterBank::Layout k1 = FilterBank::layout(0, 0.f, 1.f);
    const float f1[] = {50, 150, 250, 350, 450, 8000};
    const float g1[] = {2, 1.9f, 0, 1.9f, 1, 1.8f};
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(k1.freq[k], f1[k]) << k;
        EXPECT_FLOAT_EQ(k1.gain[k], g1[k]) << k;
    }
    const FilterBank::Layout k10 = FilterBank::layout(0, 0.f, 10.f);
    EXPECT_FLOAT_EQ(k10.freq[3], 3500.f);
    EXPECT_FLOAT_EQ(k10.freq[4], 4500.f);
    EXPECT_FLOAT_EQ(k10.freq[0], 50.f);  // only the "K" end points move
}

TEST(FilterBankLayout, EndPointsOfTheSweepWithSpread) {
    // m = 1 with K = 10: divided end points shrink, gains do not depend on K.
    const FilterBank::Layout a1 = FilterBank::layout(0, 1.f, 10.f);
    EXPECT_FLOAT_EQ(a1.freq[0], 1200.f);
    EXPECT_FLOAT_EQ(a1.freq[5], 55.f);
    EXPECT_FLOAT_EQ(a1.gain[5], 0.6f);
    const FilterBank::Layout b2 = FilterBank::layout(7, 0.f, 10.f);
    EXPECT_FLOAT_EQ(b2.freq[3], 20000.f);
    const FilterBank::Layout a4 = FilterBank::layout(3, 1.f, 1.f);
    EXPECT_FLOAT_EQ(a4.freq[0], 19000.f);  // A4 differs from A1 in band 0 only
}

// Steady-state amplitude of the filter bank's left output for a sine of hz.
float sineGain(int variant, float hz, float feed, float mix, float rate = 44100.f) {
    Shared sh;
    EffectShared shared = sh.get();
    FilterBank fb;
    const int n = static_cast<int>(rate);  // one second: Q 24 bands settle well within it
    Stereo buf = sine(n, hz, rate, 1.f);
    for (int start = 0; start < n; start += 441)
        fb.process(variant, buf.l.data(), buf.r.data(), start, std::min(441, n - start), false, still(feed, mix, rate),
                   shared);
    return peak(buf.l, n / 2, n);
}

TEST(FilterBankResponse, BandCentresPassWithTheirGain) {
    // mix 0.5: 0.5 x + 0.5 * gain * BP(x); a band-pass at its centre has unit gain.
    EXPECT_NEAR(sineGain(0, 8000.f, 0.f, 0.5f), 0.5f + 0.5f * 1.8f, 0.03f);  // band 5, K = 1
    EXPECT_NEAR(sineGain(0, 8000.f, 0.f, 1.f), 1.8f, 0.03f);                 // mix 1: the bands alone
    EXPECT_NEAR(sineGain(0, 3500.f, 1.f, 0.5f), 0.5f + 0.5f * 1.9f, 0.05f);  // band 3 at K = 10
    EXPECT_NEAR(sineGain(0, 1000.f, 0.f, 1.f), 0.f, 0.1f);                   // between the bands
    EXPECT_NEAR(sineGain(0, 1000.f, 0.f, 0.f), 1.f, 1e-3f);                  // mix 0: dry
}

TEST(FilterBankResponse, SweepReachesOnly0907OfTheWayAt44k) {
    Shared sh;
    EffectShared shared = sh.get();
    FilterBank fb;
    EffectParams p = still(0.f, 1.f);
    p.base = 1.f;  // target 1: s glides to 1
    Stereo buf(441);
    for (int i = 0; i < 400; ++i) fb.process(0, buf.l.data(), buf.r.data(), 0, 441, false, p, shared);
    const float m = 40000.f / 44100.f;
    EXPECT_NEAR(fb.modulation(), 1.f, 1e-5);
    EXPECT_NEAR(fb.centre(0), 50.f * (1 - m) + 12000.f * m, 0.5f);
}

TEST(FilterBankStability, CentresAreHeldInsideTheBandAtEveryRate) {
    // Full spread, full sweep and abrupt LFO shapes, at rates from 8 kHz
    // (where the centres would pass half the rate, or go below 0 Hz as the
    // sweep runs past its end points) to 192 kHz.
    for (float rate : {8000.f, 11025.f, 22050.f, 192000.f}) {
        for (int v = 0; v < 8; ++v)
            for (int shape : {1, 2, 3, 8}) {
                Shared sh;
                EffectShared shared = sh.get();
                FilterBank fb;
                EffectParams p = still(1.f, 1.f, rate);
                p.depth = 1.f;
                p.rate = 1.f;
                p.shape = shape;  // Sqre, Up and RandRF: abrupt sweeps through 0..1
                const int len = static_cast<int>(rate * 0.01f);
                Stereo buf(len);
                uint32_t noise = 7;
                float worst = 0.f;
                for (int slice = 0; slice < 120; ++slice) {
                    p.sliceCounter = slice;
                    for (int i = 0; i < len; ++i) {
                        noise = noise * 1664525u + 1013904223u;
                        buf.l[i] = buf.r[i] = static_cast<float>(noise >> 8) / 16777216.f - 0.5f;
                    }
                    fb.process(v, buf.l.data(), buf.r.data(), 0, len, false, p, shared);
                    for (int k = 0; k < 6; ++k) {
                        ASSERT_GE(fb.centre(k), FilterBank::lowestCentre(rate));
                        ASSERT_LE(fb.centre(k), 0.48f * rate);
                    }
                    worst = std::fmax(worst, peak(buf.l, 0, len));
                }
                EXPECT_LT(worst, 50.f) << "variant " << v << " shape " << shape << " at " << rate;
            }
    }
}

TEST(FilterBankStability, NominalCentresAreUntouchedFrom44k) {
    // At 44.1 kHz and above the limits never bite for parameters in 0..1.
    for (float rate : {44100.f, 48000.f, 96000.f, 192000.f}) {
        const float mMax = 40000.f / rate;
        for (int v = 0; v < 8; ++v) {
            for (float m : {0.f, mMax * 0.5f, mMax}) {
                for (float K : {1.f, 10.f}) {
                    const FilterBank::Layout l = FilterBank::layout(v, m, K);
                    for (int k = 0; k < 6; ++k) {
                        EXPECT_GE(l.freq[k], FilterBank::lowestCentre(rate));
                        EXPECT_LE(l.freq[k], FilterBank::highestCentre(rate));
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace ivorel::test
