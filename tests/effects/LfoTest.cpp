#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "effects/EffectLfo.h"
#include "effects/EffectParams.h"
#include "effects/FeedbackGain.h"
#include "effects/LfoTables.h"

namespace ivorel {
namespace {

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

TEST_F(LfoTablesTest, UpDnSwitchesRampsEvery128Entries) {
    for (int i : {0, 127, 256, 300, 3840})
        EXPECT_EQ(at(LfoTables::kUpDn, i), at(LfoTables::kUp, i)) << i;
    for (int i : {128, 255, 400, 4095})
        EXPECT_EQ(at(LfoTables::kUpDn, i), at(LfoTables::kDown, i)) << i;
}

TEST_F(LfoTablesTest, RandIsTheScaledGeneratorSequenceAndEqualInEveryInstance) {
    MinimalStandardRandom gen(1);
    for (int i = 0; i < LfoTables::kSize; ++i) {
        const uint32_t draw = gen.next() >> 1;
        float expect = static_cast<float>((draw & 65535u) * (1.0 / 65535.0));
        if (expect == 0.f) expect = 1e-20f;
        ASSERT_EQ(at(LfoTables::kRand, i), expect) << i;
    }
    EXPECT_EQ(at(LfoTables::kRand, 0), 0x1.069906p-3f);  // (16807 >> 1) & 65535 = 8403
    // Scaled by the double reciprocal: a float one rounds these entries one unit lower.
    EXPECT_EQ(at(LfoTables::kRand, 32), 0x1.e901eap-6f);   // 1956 / 65535
    EXPECT_EQ(at(LfoTables::kRand, 112), 0x1.350136p-2f);  // 19776 / 65535
    LfoTables other;
    for (int i = 0; i < LfoTables::kSize; ++i) ASSERT_EQ(other.table(LfoTables::kRand)[i], at(LfoTables::kRand, i));
}

class EffectLfoTest : public ::testing::Test {
protected:
    LfoTables t;
    LfoReading at(float rate, int shape, uint32_t counter, int m = 1) { return evaluateLfo(t, rate, shape, counter, m); }
};

TEST_F(EffectLfoTest, SpeedFactorDependsOnTheShape) {
    // rate 1: c = 0.997727; at slice 100 the raw index is trunc(100 * c * F).
    EXPECT_EQ(at(1.f, 0, 100).index, 3164);  // Sine, F = 4096
    EXPECT_EQ(at(1.f, 1, 100).index, 4080);  // Rand, F = 40.9
    for (int s : {2, 3, 4, 5}) EXPECT_EQ(at(1.f, s, 100).index, 3943) << s;  // F = 409
    EXPECT_EQ(at(1.f, 6, 100).index, 4080);  // Step, F = 40.9
    EXPECT_EQ(at(1.f, 9, 100).index, 3943);  // SqreRF uses the Sqre factor
    EXPECT_EQ(at(1.f, 2, 100, 2).index, 3790);  // multiplier 2 doubles the rate
}

TEST_F(EffectLfoTest, FullRateSineCreepsBackward) {
    EXPECT_EQ(at(1.f, 0, 1).index, 4086);
    EXPECT_EQ(at(1.f, 0, 2).index, 4077);
}

TEST_F(EffectLfoTest, ZeroOrNegativeRateStaysAtIndexZero) {
    for (float rate : {0.f, -0.3f, -1.f, -7.f}) {
        EXPECT_EQ(at(rate, 0, 12345).index, 0) << rate;
    }
    EXPECT_EQ(at(0.f, 0, 99).value, 1e-20f);
    EXPECT_EQ(at(0.f, 2, 99).value, 0.99f);
    EXPECT_EQ(at(0.f, 6, 99).value, 0.99f);
}

TEST_F(EffectLfoTest, ShapesFoldAndOutOfRangeShapesUseTheSineTable) {
    struct {
        int shape;
        bool rf;
        int folded;
        int indexAt100;  // at rate 1
    } cases[] = {
        {6, false, 6, 4080}, {7, true, 0, 3164}, {13, true, 6, 4080},
        {14, true, 7, 4080},  // Sine table, F = 40.9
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

TEST_F(EffectLfoTest, IndexStaysInTheTableForAnyCounter) {
    for (uint32_t n : {0u, 1u, 65535u, 2147483647u, 4000000000u, 4294967295u}) {
        for (int m : {1, 2}) {
            const LfoReading r = at(1.f, 0, n, m);
            EXPECT_GE(r.index, 0);
            EXPECT_LT(r.index, 4096);
        }
    }
}

TEST(FeedbackGainTest, FollowsTheTargetWithoutRf) {
    FeedbackGain g;
    EXPECT_EQ(g.value(), 0.f);
    g.update(0.6f, false, 1500);
    EXPECT_EQ(g.value(), 0.6f);
}

TEST(FeedbackGainTest, GlidesByQuarterWithRf) {
    struct {
        int index;
        float expect;  // from 0.4 with target 0.8
    } cases[] = {
        {0, 0.6f}, {1023, 0.6f}, {1024, 0.4f}, {1500, 0.3f}, {2047, 0.3f},
        {2048, 0.4f}, {2500, 0.6f}, {3072, 0.4f}, {4000, 0.3f}, {4095, 0.3f},
    };
    for (const auto& c : cases) {
        FeedbackGain g;
        g.set(0.4f);
        g.update(0.8f, true, c.index);
        EXPECT_NEAR(g.value(), c.expect, 1e-6) << c.index;
    }
}

TEST(FeedbackGainTest, TargetIsHeldWithinZeroToOne) {
    FeedbackGain g;
    g.update(std::numeric_limits<float>::quiet_NaN(), false, 0);
    EXPECT_EQ(g.value(), 0.f);
    g.update(3.f, false, 0);
    EXPECT_EQ(g.value(), 1.f);
    g.update(-2.f, true, 1500);  // toward 1 - 0
    EXPECT_EQ(g.value(), 1.f);
}

}  // namespace
}  // namespace ivorel
