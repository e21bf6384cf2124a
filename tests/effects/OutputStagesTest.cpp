// DC blocker, stereo delay and the pitch-modulation LFO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "effects/DcBlocker.h"
#include "effects/Effects.h"
#include "effects/StereoDelay.h"
#include "tests/effects/EffectsTestUtil.h"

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
    for (int n : {0, 1, 10, 100}) EXPECT_NEAR(step.l[n], 0.3f * std::pow(R, static_cast<float>(n)), 1e-6) << n;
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
        for (int start = 0; start < n; start += 440)
            delay.process(b.l.data(), b.r.data(), start, std::min(440, n - start), s.ctx);
        return b;
    }
};

// Returns an absolute index, or -1 if nothing louder than 0.5 follows. The search starts after the
// impulse itself, so callers subtract its position to get the echo time.
int firstEcho(const std::vector<float>& x, int after) {
    for (size_t i = after + 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > 0.5f) return static_cast<int>(i);
    return -1;
}

// On silence the blocker settles into a two-sample cycle, which it then
// writes out without the recursion: the same bits, also for slices of odd
// length and after sound stops and starts again.
TEST(DcBlockerTest, SilenceGivesTheBitsOfTheRecursion) {
    DcBlocker fast;
    float x1[2] = {0.f, 0.f}, y1[2] = {0.f, 0.f};
    DenormalOffset a, b;
    const double R = DcBlocker::pole(44100.f);
    for (int slice = 0; slice < 300; ++slice) {
        const int count = slice % 3 == 0 ? 441 : (slice % 3 == 1 ? 440 : 7);
        const bool sound = slice % 100 < 3;
        Stereo in(count);
        for (int i = 0; i < count; ++i) {
            in.l[i] = sound ? 0.1f * static_cast<float>(i % 7) : (i % 2 ? -0.f : 0.f);
            in.r[i] = sound ? -0.05f * static_cast<float>(i % 5) : 0.f;
        }
        Stereo out = in;
        fast.process(out.l.data(), out.r.data(), 0, count, 44100.f, a);
        float d = b.value;
        for (int i = 0; i < count; ++i) {
            const float* src[2] = {&in.l[i], &in.r[i]};
            const float got[2] = {out.l[i], out.r[i]};
            for (int c = 0; c < 2; ++c) {
                y1[c] = static_cast<float>(*src[c] - x1[c] + R * y1[c] + d);
                x1[c] = *src[c];
                ASSERT_EQ(got[c], y1[c]) << slice << " " << i;
            }
            d = -d;
        }
        b.value = d;
        ASSERT_EQ(a.value, b.value);
    }
}

TEST(StereoDelayTest, EchoTimesRightAfterConstruction) {
    // Write position N/2, read 0. A ring shorter than N/2 + 1 starts with the
    // write position beyond it: the first sample is written there and lost,
    // and from the second sample on the echo time is L - 1.
    struct {
        float time;
        // Ring lengths behind these rows are 44100, 35720, 11025 and 1764. The first two exceed
        // N/2 + 1 = 22051, so the echo comes after N/2 = 22050 frames; the others give 11025 - 1
        // and 1764 - 1. Their impulse is at frame 1 because frame 0 would be lost.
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
    // The loop gain is 0.75 times the feedback setting, so even full feedback dies away: 1, 0.75,
    // 0.5625. The third echo lies at frame 5290, within the 6000 rendered.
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

// The delays computed sample by sample, both channels in turn, as the
// reference for the run-wise loops: a small capacity makes every delay time,
// also read positions just behind the write position, and rings shortened
// past a position, come up often.
struct ReferenceDelay {
    explicit ReferenceDelay(int n) : n(n) {
        for (auto& c : ch) {
            c.ring.assign(static_cast<size_t>(n), 0.f);
            c.write = n / 2;
        }
    }
    void process(float* left, float* right, int count, const float* v, DenormalOffset& den) {
        float* bufs[2] = {left, right};
        float d = den.value;
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 2; ++c) {
                const int base = c == 0 ? kDelTime1 : kDelTime2;
                const float t = v[base];
                const double l = static_cast<double>(n) * static_cast<double>(t * t);
                const int len = l >= 1.0 ? (l >= n ? n : static_cast<int>(l)) : 1;
                const float fb = v[base + 1], m = StereoDelay::mixCurve(v[base + 2]);
                auto& ch = this->ch[c];
                const float x = bufs[c][i];
                const float out = m * ch.ring[ch.read] + (1.f - m) * x + d;
                bufs[c][i] = out;
                ch.ring[ch.write] = static_cast<float>(x + 0.75 * fb * out + d);
                ch.write = ch.write >= len - 1 ? 0 : ch.write + 1;
                ch.read = ch.read >= len - 1 ? 0 : ch.read + 1;
            }
            d = -d;
        }
        den.value = d;
    }
    int n;
    struct {
        std::vector<float> ring;
        int write = 0, read = 0;
    } ch[2];
};

TEST(StereoDelayTest, RunsEqualTheSampleBySampleDelay) {
    const int n = 600;
    StereoDelay delay(static_cast<float>(n));
    ReferenceDelay ref(n);
    Slice s;
    DenormalOffset refDen;
    uint32_t seed = 1;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int slice = 0; slice < 400; ++slice) {
        for (int base : {kDelTime1, kDelTime2}) {
            const uint32_t r = next();
            // Times from one sample up, often very short; feedback and mix anywhere.
            // (the ring length is n t^2: the short times give 1 .. 40 samples)
            s.set(base, r % 4 == 0 ? std::sqrt(static_cast<float>(1 + next() % 40) / n)
                                   : static_cast<float>(next() % 1000) / 1000.f);
            s.set(base + 1, static_cast<float>(next() % 100) / 100.f);
            s.set(base + 2, r % 3 == 0 ? 0.f : static_cast<float>(next() % 100) / 100.f);
        }
        const int count = 1 + static_cast<int>(next() % 700);
        Stereo a(count);
        for (int i = 0; i < count; ++i) {
            a.l[i] = static_cast<float>(static_cast<int>(next() % 2001) - 1000) / 1000.f;
            a.r[i] = slice % 5 == 0 ? 0.f : a.l[i] * 0.5f;
        }
        Stereo b = a;
        delay.process(a.l.data(), a.r.data(), 0, count, s.ctx);
        ref.process(b.l.data(), b.r.data(), count, s.ctx.v, refDen);
        ASSERT_EQ(a.l, b.l) << slice;
        ASSERT_EQ(a.r, b.r) << slice;
        ASSERT_EQ(s.denormal.value, refDen.value) << slice;
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(delay.writePosition(c), ref.ch[c].write) << slice;
            ASSERT_EQ(delay.readPosition(c), ref.ch[c].read) << slice;
            ASSERT_TRUE(std::equal(ref.ch[c].ring.begin(), ref.ch[c].ring.end(), delay.ring(c))) << slice;
        }
    }
}

// Dry silence kept as runs of two alternating values and written into the
// rings later: the same output, positions and (once settled) rings as the
// sample-by-sample delay. Runs longer than a ring, ring lengths that change
// during a run (positions left beyond a shortened ring), a length of one
// sample, and slices that process sound between runs.
TEST(StereoDelayTest, DrySilenceEqualsTheSampleBySampleDelay) {
    const int n = 600;
    StereoDelay delay(static_cast<float>(n));
    ReferenceDelay ref(n);
    Slice s;
    DenormalOffset refDen;
    uint32_t seed = 7;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    float in[2][2] = {{1e-20f, -3e-21f}, {2e-20f, 5e-21f}};
    int dry = 0;
    for (int slice = 0; slice < 3000; ++slice) {
        const uint32_t r = next();
        for (int base : {kDelTime1, kDelTime2}) {
            if (r % 7 == 0)  // a new time now and then, often during a dry run
                s.set(base, next() % 5 == 0 ? 0.f : static_cast<float>(next() % 1000) / 1000.f);
            if (r % 11 == 0) s.set(base + 1, static_cast<float>(next() % 100) / 100.f);
        }
        if (r % 13 == 0)  // new input values end a run
            for (auto& c : in)
                for (float& x : c) x = static_cast<float>(static_cast<int>(next() % 2001) - 1000) * 1e-23f;
        const bool sound = r % 17 == 0;
        for (int base : {kDelTime1, kDelTime2}) s.set(base + 2, sound ? 0.4f : 0.f);
        const int count = 1 + static_cast<int>(next() % (r % 3 == 0 ? 900 : 300));
        Stereo a(count), b(count);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                (c ? b.r : b.l)[i] = sound ? static_cast<float>(next() % 200) / 100.f - 1.f : in[c][i & 1];
        const float d = s.denormal.value;
        if (sound) {
            a = b;
            delay.process(a.l.data(), a.r.data(), 0, count, s.ctx);
        } else {
            float out[2][2];
            ASSERT_TRUE(delay.dryAlternating(count, s.ctx, in, d, out)) << slice;
            for (int i = 0; i < count; ++i) {
                a.l[i] = out[0][i & 1];
                a.r[i] = out[1][i & 1];
            }
            s.denormal.value = (count & 1) ? -d : d;
            ++dry;
        }
        ref.process(b.l.data(), b.r.data(), count, s.ctx.v, refDen);
        ASSERT_EQ(a.l, b.l) << slice;
        ASSERT_EQ(a.r, b.r) << slice;
        ASSERT_EQ(s.denormal.value, refDen.value) << slice;
        if (r % 5 == 0) delay.settle();
        const bool settled = sound || r % 5 == 0;
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(delay.writePosition(c), ref.ch[c].write) << slice;
            ASSERT_EQ(delay.readPosition(c), ref.ch[c].read) << slice;
            if (settled) {
                ASSERT_TRUE(std::equal(ref.ch[c].ring.begin(), ref.ch[c].ring.end(), delay.ring(c))) << slice;
            }
        }
    }
    EXPECT_GT(dry, 2500);
}

// The stages after the voices on silence: the shortcut and the stages
// themselves give the same output, offset and state, read back later through
// the delay rings once their mix opens. Ring lengths odd and even, slices odd
// and even, sound in between.
TEST(SilentSliceTest, EqualsTheStagesRunOnZeroedSlices) {
    Effects fast(44100.f), slow(44100.f);
    Slice a, b;
    const double gain = 0.37;
    int taken = 0;
    for (int slice = 0; slice < 900; ++slice) {
        const int phase = slice % 300;
        // Ring lengths 4410 and 4411 samples (trunc(44100 t^2)); delays dry but for the last slices.
        const float t1 = slice < 450 ? 0.31622777f : 0.316264f;
        for (Slice* s : {&a, &b}) {
            s->set(kDelTime1, t1).set(kDelTime2, 0.2f).set(kDelFeed1, 0.6f).set(kDelFeed2, 0.3f);
            s->set(kDelMix1, phase >= 290 ? 0.5f : 0.f).set(kDelMix2, phase >= 295 ? 0.7f : 0.f);
        }
        // Even slices, as the driver's are; an odd one throws the blocker off
        // its cycle (the offset's sign repeats at its next start) for a while.
        const int count = phase == 100 ? 441 : (slice % 2 ? 440 : 72);
        Stereo x(count), y(count);
        if (phase < 5)
            for (int i = 0; i < count; ++i) x.l[i] = y.l[i] = x.r[i] = y.r[i] = 0.2f * std::sin(0.05f * i);
        bool shortcut = false;
        if (phase >= 5) shortcut = fast.silentSlice(x.l.data(), x.r.data(), 0, count, a.ctx, gain);
        if (!shortcut) {
            fast.dcBlocker(x.l.data(), x.r.data(), 0, count, a.ctx);
            fast.delay(x.l.data(), x.r.data(), 0, count, a.ctx);
            for (int i = 0; i < count; ++i) {
                x.l[i] = static_cast<float>(x.l[i] * gain);
                x.r[i] = static_cast<float>(x.r[i] * gain);
            }
        }
        taken += shortcut;
        slow.dcBlocker(y.l.data(), y.r.data(), 0, count, b.ctx);
        slow.delay(y.l.data(), y.r.data(), 0, count, b.ctx);
        for (int i = 0; i < count; ++i) {
            y.l[i] = static_cast<float>(y.l[i] * gain);
            y.r[i] = static_cast<float>(y.r[i] * gain);
        }
        ASSERT_EQ(x.l, y.l) << slice;
        ASSERT_EQ(x.r, y.r) << slice;
        ASSERT_EQ(a.denormal.value, b.denormal.value) << slice;
    }
    EXPECT_GT(taken, 600);  // the shortcut was taken on most silent slices
}

TEST(StereoDelayTest, RingLengthAndMixCurve) {
    // The length is time squared times the capacity, truncated and held within 1 and the capacity:
    // 0.25 * 44100 = 11025. NaN ends at the lower limit.
    StereoDelay d(44100.f);
    EXPECT_EQ(d.capacity(), 44100);
    EXPECT_EQ(d.ringLength(0.f), 1);
    EXPECT_EQ(d.ringLength(1.f), 44100);
    EXPECT_EQ(d.ringLength(0.5f), 11025);
    EXPECT_EQ(d.ringLength(0.9f), 35720);  // 0.9 * 0.9 is 0.80999994 in single precision
    EXPECT_EQ(d.ringLength(std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(d.ringLength(1e30f), 44100);
    // The points fit 2 * x * x below one half (2 * 0.0625 = 0.125) and x itself from there on.
    EXPECT_FLOAT_EQ(StereoDelay::mixCurve(0.25f), 0.125f);
    EXPECT_FLOAT_EQ(StereoDelay::mixCurve(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(StereoDelay::mixCurve(0.75f), 0.75f);
    EXPECT_EQ(StereoDelay(96000.f).capacity(), 96000);
}

TEST(StereoDelayTest, BogusConstructionRatesGiveAUsableRing) {
    EXPECT_EQ(StereoDelay(std::numeric_limits<float>::quiet_NaN()).capacity(), 44100);
    EXPECT_EQ(StereoDelay(1e12f).capacity(), 1048576);
    // With a single-sample ring the feedback acts on every frame, the hardest case for staying
    // finite.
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
