// What the engine and the effects share: the LFO tables, the effect LFO
// reading, the pitch LFO and the voices' distortion settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/base/EffectLfo.h"
#include "core/base/LfoTables.h"
#include "core/base/PitchLfo.h"
#include "core/base/VoiceModulation.h"

namespace ivorel {
namespace {

// A slice snapshot with every value 0.
struct Slice {
    SliceContext ctx{};
    // Returns the slice itself so that settings can be chained. Values stay until set again, so a
    // test that changes one index keeps the others.
    Slice& set(int index, float value) {
        ctx.v[index] = value;
        return *this;
    }
};

// The reference multiplies in 64 bits, where state * 16807 cannot overflow. Each draw depends on
// the one before, so the first mismatch ends the test.
TEST(MinimalStandardRandom, MatchesTheReferenceRecurrence) {
    MinimalStandardRandom gen(1);
    uint64_t ref = 1;
    for (int i = 0; i < 100000; ++i) {
        ref = ref * 16807u % 2147483647u;
        ASSERT_EQ(gen.next(), ref) << "draw " << i;
    }
    // The known 10000th state of the minimal standard generator from seed 1.
    MinimalStandardRandom again(1);
    uint32_t v = 0;
    for (int i = 0; i < 10000; ++i) v = again.next();
    EXPECT_EQ(v, 1043618065u);
}

class LfoTablesTest : public ::testing::Test {
protected:
    LfoTables t;
    float at(int shape, int i) const { return t.table(shape)[i]; }
};

// The sine covers half a period in 4096 entries: entry 1024 is sin(pi/4) and entry 2048 the peak.
// Where a waveform would be zero the table holds 1e-20f, so these entries must not be compared
// with 0.
TEST_F(LfoTablesTest, WaveformsHaveTheirTellingValues) {
    EXPECT_EQ(at(LfoTables::kSine, 0), 1e-20f);
    EXPECT_NEAR(at(LfoTables::kSine, 2048), 1.f, 1e-6);
    EXPECT_NEAR(at(LfoTables::kSine, 1024), 0.7071068f, 1e-6);
    EXPECT_EQ(at(LfoTables::kSqre, 2047), 0.99f);
    EXPECT_EQ(at(LfoTables::kSqre, 2048), 1e-20f);
    EXPECT_EQ(at(LfoTables::kUp, 0), 1e-20f);
    EXPECT_EQ(at(LfoTables::kUp, 2048), 0.5f);
    EXPECT_EQ(at(LfoTables::kDown, 0), 1.f);
    EXPECT_EQ(at(LfoTables::kDown, 4095), 1.f / 4096.f);
    EXPECT_EQ(at(LfoTables::kStep, 0), 0.99f);
    EXPECT_EQ(at(LfoTables::kStep, 8 * 256), 0.11f);
    EXPECT_EQ(at(LfoTables::kStep, 4095), 0.88f);
}

// The parity of i / 128 picks the ramp: 300 / 128 is 2, even, so Up; 400 / 128 is 3, odd, so Down.
TEST_F(LfoTablesTest, UpDnSwitchesRampsEvery128Entries) {
    for (int i : {0, 127, 256, 300, 3840}) EXPECT_EQ(at(LfoTables::kUpDn, i), at(LfoTables::kUp, i)) << i;
    for (int i : {128, 255, 400, 4095}) EXPECT_EQ(at(LfoTables::kUpDn, i), at(LfoTables::kDown, i)) << i;
}

TEST_F(LfoTablesTest, RandIsTheScaledGeneratorSequenceAndEqualInEveryInstance) {
    MinimalStandardRandom gen(1);
    for (int i = 0; i < LfoTables::kSize; ++i) {
        // Drops the lowest bit of the draw and keeps the next sixteen. The scaling stays in double
        // and is rounded to float once, and a zero becomes 1e-20f as in the other tables.
        const uint32_t draw = gen.next() >> 1;
        float expect = static_cast<float>((draw & 65535u) * (1.0 / 65535.0));
        if (expect == 0.f) expect = 1e-20f;
        ASSERT_EQ(at(LfoTables::kRand, i), expect) << i;
    }
    EXPECT_EQ(at(LfoTables::kRand, 0), 0x1.069906p-3f);  // (16807 >> 1) & 65535 = 8403
    // Scaled by the double reciprocal: a float one rounds these entries one unit lower.
    EXPECT_EQ(at(LfoTables::kRand, 32), 0x1.e901eap-6f);   // 1956 / 65535
    EXPECT_EQ(at(LfoTables::kRand, 112), 0x1.350136p-2f);  // 19776 / 65535
    // A second instance must start its sequence from the seed again; a generator shared between
    // instances would continue it and differ.
    LfoTables other;
    for (int i = 0; i < LfoTables::kSize; ++i) ASSERT_EQ(other.table(LfoTables::kRand)[i], at(LfoTables::kRand, i));
}

class EffectLfoTest : public ::testing::Test {
protected:
    LfoTables t;
    LfoReading at(float rate, int shape, uint32_t counter, int m = 1) {
        return evaluateLfo(t, rate, shape, counter, m);
    }
};

// The raw index is then reduced modulo 4096. For the sine, 100 * 0.997727 * 4096 truncates to
// 408668, and less 99 * 4096 that leaves 3164. With multiplier 2 and F = 409, 81614 less 19 * 4096
// leaves 3790.
TEST_F(EffectLfoTest, SpeedFactorDependsOnTheShape) {
    // rate 1: c = 0.997727; at slice 100 the raw index is trunc(100 * c * F).
    EXPECT_EQ(at(1.f, 0, 100).index, 3164);                                  // Sine, F = 4096
    EXPECT_EQ(at(1.f, 1, 100).index, 4080);                                  // Rand, F = 40.9
    for (int s : {2, 3, 4, 5}) EXPECT_EQ(at(1.f, s, 100).index, 3943) << s;  // F = 409
    EXPECT_EQ(at(1.f, 6, 100).index, 4080);                                  // Step, F = 40.9
    EXPECT_EQ(at(1.f, 9, 100).index, 3943);                                  // SqreRF uses the Sqre factor
    EXPECT_EQ(at(1.f, 2, 100, 2).index, 3790);                               // multiplier 2 doubles the rate
}

// One slice advances 0.997727 * 4096 = 4086.7 entries, about nine short of a full table. The
// reduced index therefore falls from 4086 to 8173 - 4096 = 4077.
TEST_F(EffectLfoTest, FullRateSineCreepsBackward) {
    EXPECT_EQ(at(1.f, 0, 1).index, 4086);
    EXPECT_EQ(at(1.f, 0, 2).index, 4077);
}

// Negative rates are held at zero rather than running the table in reverse. The value is then
// entry 0 of the shape's own table, which is 0.99 for Sqre and Step but 1e-20f for the sine.
TEST_F(EffectLfoTest, ZeroOrNegativeRateStaysAtIndexZero) {
    for (float rate : {0.f, -0.3f, -1.f, -7.f}) {
        EXPECT_EQ(at(rate, 0, 12345).index, 0) << rate;
    }
    EXPECT_EQ(at(0.f, 0, 99).value, 1e-20f);
    EXPECT_EQ(at(0.f, 2, 99).value, 0.99f);
    EXPECT_EQ(at(0.f, 6, 99).value, 0.99f);
}

// Shapes from 7 on set the rf flag and lose 7 once: 13 becomes 6, while 14 becomes 7, which is
// still no table. Such a shape, like -1, reads the sine table but runs at the slow factor, so it
// gives 4080 and not the sine's 3164.
TEST_F(EffectLfoTest, ShapesFoldAndOutOfRangeShapesUseTheSineTable) {
    struct {
        int shape;
        bool rf;
        int folded;
        int indexAt100;  // at rate 1
    } cases[] = {
        {6, false, 6, 4080},   {7, true, 0, 3164}, {13, true, 6, 4080}, {14, true, 7, 4080},  // Sine table, F = 40.9
        {-1, false, -1, 4080},
    };
    for (const auto& c : cases) {
        const LfoReading r = at(1.f, c.shape, 100);
        EXPECT_EQ(r.rf, c.rf) << c.shape;
        EXPECT_EQ(r.shape, c.folded) << c.shape;
        EXPECT_EQ(r.index, c.indexAt100) << c.shape;
    }
    EXPECT_EQ(at(1.f, 14, 100).value, t.table(0)[4080]);
    EXPECT_EQ(at(1.f, -1, 100).value, t.table(0)[4080]);
}

// With the largest counter and multiplier 2 the raw index is about 3.5e13, far beyond 32 bits, so
// it has to be reduced before it is narrowed to an int.
TEST_F(EffectLfoTest, IndexStaysInTheTableForAnyCounter) {
    for (uint32_t n : {0u, 1u, 65535u, 2147483647u, 4000000000u, 4294967295u}) {
        for (int m : {1, 2}) {
            const LfoReading r = at(1.f, 0, n, m);
            EXPECT_GE(r.index, 0);
            EXPECT_LT(r.index, 4096);
        }
    }
}

// At rate 0 the sine stays on entry 0, so the target is 1e-20 - 0.5. The value approaches it
// gradually, starting with a step to -0.15, which is why the test runs 200 slices before
// comparing.
TEST(PitchLfoTest, ZeroRateSettlesAtMinusHalf) {
    LfoTables t;
    PitchLfo lfo;
    for (int i = 0; i < 200; ++i) lfo.advance(t, 0.f, 1000u + i);
    EXPECT_NEAR(lfo.value(), -0.5f, 1e-5);
}

TEST(PitchLfoTest, IndexIsReducedIntoTheTableForAnyRate) {
    LfoTables t;
    PitchLfo lfo;
    // rate -1 at slice 1: trunc(-409.6) = -409, which is entry 3687.
    EXPECT_FLOAT_EQ(lfo.advance(t, -1.f, 1), (t.table(0)[3687] - 0.5f) * 0.3f);
    for (float rate :
         {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // The value carries over between calls, so it is reset to keep one rate's result out of
        // the next check.
        lfo.set(0.f);
        EXPECT_TRUE(std::isfinite(lfo.advance(t, rate, 4000000000u))) << rate;
    }
}

TEST(DistortionSetupTest, AmountByEffectType) {
    VoiceModulation mod;
    Slice s;
    // With L = 0.99 and depth 1 the modulated amount is 0.99 * (1 - 0.3) + 0.3 = 0.993; the types
    // from 78 up to the menu's end and beyond differ only in which part of this they use.
    s.set(kEffMix, 0.3f).set(kEffDepth, 1.f).set(kEffShape, 2.f);  // Sqre at rate 0: L = 0.99
    struct {
        float type;
        bool enabled;
        float amount;
    } cases[] = {
        {76.f, false, 0.f},
        {77.f, true, 0.99f * 0.7f + 0.3f},  // "78. Distortion": modulated
        {78.f, true, 0.99f * 0.7f + 0.3f},  // "79. SubOsc + Distortion"
        {79.f, true, 0.3f},                 // later types: the mix alone
        {132.f, true, 0.3f},
        {500.f, true, 0.3f},
        {std::numeric_limits<float>::quiet_NaN(), false, 0.f},
    };
    for (const auto& c : cases) {
        s.set(kEffType, c.type);
        const DistortionSetup d = mod.distortionSetup(s.ctx);
        EXPECT_EQ(d.enabled, c.enabled) << c.type;
        EXPECT_NEAR(d.amount, c.amount, 1e-6) << c.type;
        // The mix is compared only while distortion is enabled; for a disabled setup the test
        // requires just an amount of 0.
        if (d.enabled) {
            EXPECT_EQ(d.mix, 0.3f);
        }
    }
    s.set(kEffType, 77.f).set(kEffDepth, 0.f);
    EXPECT_NEAR(mod.distortionSetup(s.ctx).amount, 0.3f, 1e-7);  // no depth: A = mix
}

// Type 90 distorts, but its amount is the mix alone, so mix 0 must return each sample exactly,
// hence the comparison without tolerance. At full mix even a zero sample is changed, to -0.1.
TEST(DistortionSetupTest, MixZeroLeavesTheVoiceUnchanged) {
    VoiceModulation mod;
    Slice s;
    s.set(kEffType, 90.f).set(kEffMix, 0.f);
    const DistortionSetup d = mod.distortionSetup(s.ctx);
    for (float x : {-0.05f, 0.f, 0.001f, 0.0625f}) EXPECT_EQ(applyDistortion(x, d), x);
    s.set(kEffMix, 1.f);
    const DistortionSetup full = mod.distortionSetup(s.ctx);
    EXPECT_FLOAT_EQ(applyDistortion(0.01f, full), 0.1f);
    EXPECT_FLOAT_EQ(applyDistortion(0.f, full), -0.1f);
}

// The effect-type table's build checks that the types from kFirstDistortingType
// on are those named for distortion.
TEST(VoiceDistortion, FromTheFirstDistortingTypeOnAndPastTheMenu) {
    EXPECT_FALSE(typeDistortsVoices(kFirstDistortingType - 1));
    EXPECT_TRUE(typeDistortsVoices(kFirstDistortingType));
    EXPECT_FALSE(typeDistortsVoices(-1));
    EXPECT_TRUE(typeDistortsVoices(kNumEffectTypes));  // past the menu: still distorting
    // The EffType value as the voices read it each slice.
    const float inf = INFINITY;
    // The value is read with the tenth's tolerance of a menu index: 76.9 counts as 77 and
    // distorts, 76.85 stays 76. Huge values and +infinity count as past the menu and distort,
    // while NaN does not.
    struct Case {
        float value;
        bool distorts;
    } cases[] = {{76.f, false}, {76.85f, false}, {76.9f, true},  {76.95f, true}, {std::nextafter(77.f, 0.f), true},
                 {77.f, true},  {132.9f, true},  {133.f, true},  {1e9f, true},   {1e30f, true},
                 {inf, true},   {0.f, false},    {-77.f, false}, {-inf, false},  {std::nanf(""), false}};
    for (const Case& c : cases) EXPECT_EQ(valueDistortsVoices(c.value), c.distorts) << c.value;
}

}  // namespace
}  // namespace ivorel
