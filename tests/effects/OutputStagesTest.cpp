// DC blocker, stereo delay and the pitch-modulation LFO.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/DcBlocker.h"
#include "effects/Effects.h"
#include "effects/StereoDelay.h"
#include "EffectsTestUtil.h"

namespace ivorel::test {
namespace {

TEST(DcBlockerTest, PoleAt80HzAndStepDecaysGeometrically) {
    EXPECT_NEAR(DcBlocker::pole(44100.f), 0.98860f, 1e-5);
    DcBlocker dc;
    DenormalOffset d;
    d.value = 0.f;
    Stereo step(44100);
    for (int i = 0; i < step.size(); ++i) step.l[i] = step.r[i] = 0.3f;
    for (int start = 0; start < step.size(); start += 440)
        dc.process(step.l.data(), step.r.data(), start, std::min(440, step.size() - start), 44100.f, d);
    const float R = DcBlocker::pole(44100.f);
    for (int n : {0, 1, 10, 100})
        EXPECT_NEAR(step.l[n], 0.3f * std::pow(R, static_cast<float>(n)), 1e-6) << n;
    EXPECT_LT(std::fabs(step.l[44099]), 1e-7f);  // a constant decays to 0
    EXPECT_LT(std::fabs(step.r[44099]), 1e-7f);
}

// Delay slices at 44.1 kHz with both channels set alike.
struct DelayRig {
    StereoDelay delay{44100.f};
    Slice s;
    DelayRig(float time, float feed, float mix) {
        s.denormal.value = 0.f;
        s.set(kDelTime1, time).set(kDelFeed1, feed).set(kDelMix1, mix);
        s.set(kDelTime2, time).set(kDelFeed2, feed).set(kDelMix2, mix);
    }
    // Runs an impulse at frame `at` through n frames in 440-frame slices.
    Stereo impulse(int at, int n) {
        Stereo b(n);
        b.l[at] = 1.f;
        b.r[at] = -1.f;
        for (int start = 0; start < n; start += 440) delay.process(b.l.data(), b.r.data(), start, std::min(440, n - start), s.ctx);
        return b;
    }
};

int firstEcho(const std::vector<float>& x, int after) {
    for (size_t i = after + 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > 0.5f) return static_cast<int>(i);
    return -1;
}

TEST(StereoDelayTest, EchoTimesRightAfterConstruction) {
    // Write position N/2, read 0. A ring shorter than N/2 + 1 starts with the
    // write position beyond it: the first sample is written there and lost,
    // and from the second sample on the echo time is L - 1.
    struct {
        float time;
        int impulseAt, echoAfter;
    } cases[] = {{1.f, 0, 22050}, {0.9f, 0, 22050}, {0.5f, 1, 11024}, {0.2f, 1, 1763}};
    for (const auto& c : cases) {
        DelayRig rig(c.time, 0.f, 1.f);
        const Stereo out = rig.impulse(c.impulseAt, 30000);
        EXPECT_EQ(firstEcho(out.l, c.impulseAt) - c.impulseAt, c.echoAfter) << c.time;
        EXPECT_EQ(firstEcho(out.r, c.impulseAt) - c.impulseAt, c.echoAfter) << c.time;
    }
    DelayRig lost(0.5f, 0.f, 1.f);
    EXPECT_EQ(firstEcho(lost.impulse(0, 30000).l, 0), -1);
}

TEST(StereoDelayTest, FullFeedbackEchoesDecayByThreeQuarters) {
    DelayRig rig(0.2f, 1.f, 1.f);
    const Stereo out = rig.impulse(1, 6000);
    EXPECT_FLOAT_EQ(out.l[1 + 1763], 1.f);
    EXPECT_FLOAT_EQ(out.l[1 + 2 * 1763], 0.75f);
    EXPECT_FLOAT_EQ(out.l[1 + 3 * 1763], 0.5625f);
}

TEST(StereoDelayTest, MixZeroIsDryButTheRingStillRecords) {
    DelayRig rig(0.2f, 0.8f, 0.f);
    Stereo in = sine(1000, 300, 44100), out = in;
    rig.delay.process(out.l.data(), out.r.data(), 0, 1000, rig.s.ctx);
    EXPECT_EQ(out.l, in.l);
    // Sample 500 went to ring position (N/2 + 500) mod 1764 after the first wrap.
    EXPECT_FLOAT_EQ(rig.delay.ring(0)[499], in.l[500] * (1.f + 0.75f * 0.8f));
}

TEST(StereoDelayTest, RingLengthAndMixCurve) {
    StereoDelay d(44100.f);
    EXPECT_EQ(d.capacity(), 44100);
    EXPECT_EQ(d.ringLength(0.f), 1);
    EXPECT_EQ(d.ringLength(1.f), 44100);
    EXPECT_EQ(d.ringLength(0.5f), 11025);
    EXPECT_EQ(d.ringLength(0.9f), 35720);  // 0.9 * 0.9 is 0.80999994 in single precision
    EXPECT_EQ(d.ringLength(std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(d.ringLength(1e30f), 44100);
    EXPECT_FLOAT_EQ(StereoDelay::mixCurve(0.25f), 0.125f);
    EXPECT_FLOAT_EQ(StereoDelay::mixCurve(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(StereoDelay::mixCurve(0.75f), 0.75f);
    EXPECT_EQ(StereoDelay(96000.f).capacity(), 96000);
}

TEST(StereoDelayTest, BogusConstructionRatesGiveAUsableRing) {
    EXPECT_EQ(StereoDelay(std::numeric_limits<float>::quiet_NaN()).capacity(), 44100);
    EXPECT_EQ(StereoDelay(1e12f).capacity(), 1048576);
    StereoDelay tiny(0.f);
    EXPECT_EQ(tiny.capacity(), 1);
    Slice s;
    s.set(kDelTime1, 1.f).set(kDelMix1, 1.f).set(kDelFeed1, 1.f);
    Stereo b = sine(1000, 300, 44100);
    tiny.process(b.l.data(), b.r.data(), 0, 1000, s.ctx);
    for (float x : b.l) ASSERT_TRUE(std::isfinite(x));
}

TEST(PitchLfoTest, EffectsAdvanceTheSharedMemoryOnEveryCall) {
    Effects fx(44100.f);
    Slice s;
    s.set(kLfoRate, 0.5f);
    s.ctx.sliceCounter = 30;
    const float first = fx.voiceModulation().advancePitchLfo(s.ctx);
    const float second = fx.voiceModulation().advancePitchLfo(s.ctx);  // same slice, smoothed again
    const float table = fx.lfoTables().table(0)[static_cast<int>(0.5f * 30 * 409.6) % 4096];
    EXPECT_FLOAT_EQ(first, (table - 0.5f) * 0.3f);
    EXPECT_FLOAT_EQ(second, (table - 0.5f) * 0.3f + 0.7f * first);
    EXPECT_EQ(fx.pitchLfoValue(), second);
}

}  // namespace
}  // namespace ivorel::test
