/*
 * Checks the curves that turn a 0..1 parameter into seconds, then the amplitude and filter
 * envelopes whose stages take their lengths from such parameters. The envelope tests render no
 * audio: each sets parameters and voice fields, places the clock by writing renderedFrames, and
 * reads the level at that instant. The clock may therefore jump backwards between two checks, and
 * the release fields of the voice are filled in by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Envelope.h"
#include "tests/engine/EngineFixture.h"

using namespace ivorel;

namespace {

// The expected values fit 2.4 * x * x up to 0.5 and a line of slope 4.8 above it: 0.25 gives 0.15,
// and 0.75 gives 0.6 + 4.8 * 0.25 = 1.8.
TEST(EnvelopeCurves, TimeCurveTellingValues) {
    const std::pair<float, float> cases[] = {{0.f, 0.f},   {0.03f, 0.00216f}, {0.1f, 0.024f}, {0.25f, 0.15f},
                                             {0.5f, 0.6f}, {0.75f, 1.8f},     {1.f, 3.f}};
    for (auto [x, t] : cases) EXPECT_NEAR(envelopeTime(x), t, 1e-6) << x;
}

// Both branches are evaluated with double constants and rounded once: at these
// points single-precision constants land one unit in the last place away.
TEST(EnvelopeCurves, TimeCurveIsExactToTheLastBit) {
    const std::pair<float, float> cases[] = {
        {0.3f, 0x1.ba5e36p-3f},  {0.007f, 0x1.ed400cp-14f}, {0.45f, 0x1.f1a9fap-2f}, {0.55f, 0x1.ae147cp-1f},
        {0.66f, 0x1.5e3542p+0f}, {0.75f, 0x1.ccccccp+0f},   {0.95f, 0x1.6147aep+1f}};
    for (auto [x, t] : cases) EXPECT_EQ(envelopeTime(x), t) << x;
}

TEST(EnvelopeCurves, ReleaseCurveTellingValues) {
    const std::pair<float, float> cases[] = {{0.f, 0.05f},    {0.1f, 0.05f},  {0.25f, 0.0563f}, {0.5f, 0.5065f},
                                             {0.75f, 4.109f}, {0.9f, 14.32f}, {1.f, 32.92f}};
    // The tolerance grows with the value because the results span 0.05 s to about 33 s: roughly
    // 0.0001 at the bottom, 0.017 at the top.
    for (auto [x, t] : cases) EXPECT_NEAR(releaseTime(x), t, 5e-4 * t + 1e-4) << x;
    // NaN and negative input must both land on the 0.05 s floor.
    EXPECT_EQ(releaseTime(NAN), 0.05f);
    EXPECT_EQ(releaseTime(-1.f), 0.05f);
}

// A voice at a chosen point of its life, evaluated at 44.1 kHz.
struct EnvelopeCase : ::testing::Test {
    SliceContext ctx = enginetest::makeContext();
    Voice v;
    void SetUp() override {
        v.held = 1;
        v.velocity = 1.f;
    }
    void at(double seconds) { ctx.renderedFrames = static_cast<uint32_t>(seconds * 44100.0 + 0.5); }
};

TEST_F(EnvelopeCase, AmpAttackDecaySustain) {
    ctx.v[kAttack] = 0.25f;  // 0.15 s
    ctx.v[kDecay] = 0.25f;   // 0.15 s
    ctx.v[kSustain] = 0.4f;
    at(0.075);
    EXPECT_NEAR(ampEnvelope(v, ctx), 0.5f, 1e-3);
    // Halfway through the decay, 0.15 + 0.075 s: midway between 1 and the sustain of 0.4.
    at(0.225);
    EXPECT_NEAR(ampEnvelope(v, ctx), 0.7f, 1e-3);
    at(2.0);
    EXPECT_FLOAT_EQ(ampEnvelope(v, ctx), 0.4f);
    v.startFrame = 5000;  // starts later in the block: time counts from 0
    // With unsigned frame counts a plain 4000 - 5000 would wrap to a huge age and read as sustain.
    ctx.renderedFrames = 4000;
    EXPECT_EQ(ampEnvelope(v, ctx), 0.f);
}

TEST_F(EnvelopeCase, ShortestAttackAndNoDecay) {
    ctx.v[kAttack] = 0.f;  // 0.00216 s
    ctx.v[kDecay] = 0.f;
    ctx.v[kSustain] = 0.3f;
    ctx.renderedFrames = 48;  // 0.00109 s
    EXPECT_NEAR(ampEnvelope(v, ctx), 0.5f, 0.01f);
    // 96 frames are 0.00218 s, just past the attack, and a zero decay goes straight to sustain.
    ctx.renderedFrames = 96;
    EXPECT_FLOAT_EQ(ampEnvelope(v, ctx), 0.3f);
}

TEST_F(EnvelopeCase, AmpReleaseFromCapturedLevel) {
    ctx.v[kRelease] = 0.5f;  // 0.5065 s
    v.held = 0;
    v.releasing = 1;
    v.releaseLevel = 0.6f;
    v.releaseFrame = 1000;
    ctx.renderedFrames = 1000;
    EXPECT_FLOAT_EQ(ampEnvelope(v, ctx), 0.6f);
    // Half the release time has passed since releaseFrame, so half of the captured 0.6 is left.
    ctx.renderedFrames = 1000 + static_cast<uint32_t>(0.5065 * 44100 / 2);
    EXPECT_NEAR(ampEnvelope(v, ctx), 0.3f, 1e-3);
    ctx.renderedFrames = 1000 + 30000;
    EXPECT_EQ(ampEnvelope(v, ctx), 0.f);
    v.releasing = 0;  // finished
    ctx.renderedFrames = 1000;
    EXPECT_EQ(ampEnvelope(v, ctx), 0.f);
}

TEST_F(EnvelopeCase, FilterBaseFollowsCutoffAndResonanceCap) {
    ctx.v[kFSustain] = 0.f;
    ctx.v[kFAttack] = 0.f;
    ctx.v[kFDecay] = 0.f;
    ctx.v[kFAmount] = 0.f;
    ctx.v[kFVelo] = 0.f;
    const std::pair<float, float> bases[] = {{0.f, 0.015349f}, {0.5f, 0.124502f}, {1.f, 0.997727f}};
    for (auto [cutoff, base] : bases) {
        ctx.v[kCutoff] = cutoff;
        EXPECT_NEAR(filterEnvelope(v, ctx), base, 1e-6) << cutoff;
    }
    // The loop leaves the cutoff at 1, whose base of 0.997727 now meets the resonance cap.
    ctx.v[kReso] = 0.02f;
    EXPECT_FLOAT_EQ(filterEnvelope(v, ctx), 0.99f);
}

TEST_F(EnvelopeCase, FilterHeldEnvelopeAndVelocityOpening) {
    ctx.v[kCutoff] = 0.f;     // base 0.015349
    ctx.v[kFAttack] = 0.25f;  // 0.15 s
    ctx.v[kFDecay] = 0.f;
    ctx.v[kFSustain] = 0.5f;
    ctx.v[kFAmount] = 1.f;
    ctx.v[kFVelo] = 0.f;
    const float base = 0.015349f;
    at(0.075);  // e = 0.5
    // The envelope covers only the room above the base: 0.015349 + 0.984651 * 0.5 is about 0.508.
    EXPECT_NEAR(filterEnvelope(v, ctx), base + (1 - base) * 0.5f, 1e-3);
    ctx.v[kFAmount] = 0.f;
    ctx.v[kFVelo] = 1.f;
    at(0.0);  // e = 0: the velocity term alone opens it fully
    EXPECT_NEAR(filterEnvelope(v, ctx), 1.f, 1e-6);
    ctx.v[kFAttack] = 0.f;  // instant attack: starts in the decay phase (here sustain)
    ctx.v[kFAmount] = 1.f;
    ctx.v[kFVelo] = 0.f;
    EXPECT_NEAR(filterEnvelope(v, ctx), base + (1 - base) * 0.5f, 1e-6);
}

TEST_F(EnvelopeCase, FilterClosesBeforeAShorterAmpReleaseEnds) {
    ctx.v[kCutoff] = 0.f;
    ctx.v[kFRelease] = 0.f;  // 0.05 s
    ctx.v[kRelease] = 0.5f;  // 0.5065 s
    v.held = 0;
    v.releasing = 1;
    v.releaseLevel = 1.f;
    v.releaseCutoff = 0.5f;
    at(0.025);
    EXPECT_NEAR(filterEnvelope(v, ctx), 0.5f * (0.5f - 0.015349f) + 0.015349f, 1e-3);
    at(0.1);
    // Once its release is over the filter returns 0, not the base, while the amplitude is still
    // near 0.8.
    EXPECT_EQ(filterEnvelope(v, ctx), 0.f);
    EXPECT_GT(ampEnvelope(v, ctx), 0.5f);
    v.releaseCutoff = 0.f;  // below the base: only the base remains
    at(0.025);
    EXPECT_FLOAT_EQ(filterEnvelope(v, ctx), 0.015349f);
}

}  // namespace
