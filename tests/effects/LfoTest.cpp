/*
 * Checks that the feedback gain jumps to its target when the flag is false and otherwise moves
 * halfway per update, in a direction set by the index.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "effects/EffectParams.h"
#include "effects/FeedbackGain.h"

namespace ivorel {
namespace {

TEST(FeedbackGainTest, FollowsTheTargetWithoutRf) {
    FeedbackGain g;
    EXPECT_EQ(g.value(), 0.f);
    g.update(0.6f, false, 1500);
    EXPECT_EQ(g.value(), 0.6f);
}

TEST(FeedbackGainTest, GlidesByQuarterWithRf) {
    // First and third quarters give (0.4 + 0.8) / 2 = 0.6, the others (0.4 + 0.2) / 2 = 0.3; 1024,
    // 2048 and 3072 exactly leave 0.4.
    struct {
        int index;
        float expect;  // from 0.4 with target 0.8
    } cases[] = {
        {0, 0.6f},    {1023, 0.6f}, {1024, 0.4f}, {1500, 0.3f}, {2047, 0.3f},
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
    // Unclamped, -2 would give (1 + 3) / 2 = 2.
    g.update(-2.f, true, 1500);  // toward 1 - 0
    EXPECT_EQ(g.value(), 1.f);
}

}  // namespace
}  // namespace ivorel
