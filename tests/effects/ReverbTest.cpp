/*
 * Checks the reverb at two levels. The model is compared sample for sample with a reference that
 * runs each filter in turn, and the stage is driven through the effects chain and compared with a
 * bare model plus a hand-written halving, lowpass and mix. Since that reference takes its lowpass
 * coefficient from the stage itself, a separate test pins the coefficient's values. The remaining
 * tests cover filter lengths, default settings, and which state survives a mute or a clear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/Effects.h"
#include "effects/ReverbStage.h"
#include "tests/effects/EffectsTestUtil.h"

namespace ivorel::test {
namespace {

TEST(ReverbModelTest, RightFiltersAre23SamplesLonger) {
    ReverbModel m;
    for (int i = 0; i < ReverbModel::kCombs; ++i) EXPECT_EQ(m.comb(1, i).size, m.comb(0, i).size + 23);
    for (int i = 0; i < ReverbModel::kAllpasses; ++i) EXPECT_EQ(m.allpass(1, i).size, m.allpass(0, i).size + 23);
    EXPECT_EQ(m.comb(0, 0).size, 1116);
    EXPECT_EQ(m.allpass(0, 3).size, 225);
}

// The model written out plainly, filter by filter, as a reference for the
// block-wise implementation.
struct PlainReverb {
    // A ring serves as a delay of exactly its own length, because each slot is read just before it
    // is overwritten. The allpasses leave store at 0; it is the combs' damping state.
    struct Line {
        std::vector<float> ring;
        int index = 0;
        float store = 0.f;
    };
    Line comb[2][8], ap[2][4];
    // The output gain of 3 is what setWet(1) has to amount to in the model for the exact
    // comparison to hold.
    float feedback, damp, gain = 0.015f, wet1 = 3.f;
    // Room 0.9 gives a feedback of 0.28 * 0.9 + 0.7 = 0.952, and damp 0.3 gives 0.12.
    PlainReverb(float room, float dampValue) : feedback(0.28f * room + 0.7f), damp(0.4f * dampValue) {
        const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        const int aps[] = {556, 441, 341, 225};
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 8; ++i) comb[c][i].ring.assign(combs[i] + 23 * c, 0.f);
            for (int i = 0; i < 4; ++i) ap[c][i].ring.assign(aps[i] + 23 * c, 0.f);
        }
    }
    // Subnormals and negative zero become plain zero; NaN and infinity pass through unchanged.
    static float flush(float v) { return std::fpclassify(v) == FP_SUBNORMAL || v == 0.f ? 0.f : v; }
    static void step(Line& l) {
        if (++l.index >= static_cast<int>(l.ring.size())) l.index = 0;
    }
    void process(float inL, float inR, float& outL, float& outR) {
        // Both channels are fed the same mono sum, so left and right differ purely through their
        // filter lengths.
        const float input = (inL + inR) * gain;
        float out[2] = {0.f, 0.f};
        for (int c = 0; c < 2; ++c) {
            // The combs run in parallel on the same input and their outputs are summed. Each
            // outputs the undamped value it read, so a click at sample 100 leaves the 1116-sample
            // comb at sample 1216.
            for (Line& l : comb[c]) {
                const float o = flush(l.ring[l.index]);
                l.store = flush(o * (1.f - damp) + l.store * damp);
                l.ring[l.index] = input + l.store * feedback;
                step(l);
                out[c] += o;
            }
            // The allpasses run in series, each taking the previous one's output. The ring must be
            // written before out[c] is replaced, since it stores the filter's input.
            for (Line& l : ap[c]) {
                const float b = flush(l.ring[l.index]);
                const float o = b - out[c];
                l.ring[l.index] = out[c] + b * 0.5f;
                step(l);
                out[c] = o;
            }
        }
        outL = out[0] * wet1;
        outR = out[1] * wet1;
    }
};

// Blocks of 441 do not line up with the ring lengths, so wraps fall inside blocks, and the last
// block has just 267 samples. The 6000 samples go round the longest ring (1640) more than three
// times, which brings the feedback into play. Equality is exact, so reordering the float
// arithmetic on either side can break the test.
TEST(ReverbModelTest, MatchesThePlainFilterByFilterForm) {
    ReverbModel m;
    m.setDry(0.f);
    m.setWet(1.f);
    m.setRoomSize(0.9f);
    m.setDamp(0.3f);
    PlainReverb ref(0.9f, 0.3f);
    const int n = 6000;
    Stereo in = sine(n, 440, 44100), out(n);
    in.l[100] = 1.f;
    for (int start = 0; start < n; start += 441) {
        const int len = std::min(441, n - start);
        m.processReplace(&in.l[start], &in.r[start], &out.l[start], &out.r[start], len, 1);
    }
    for (int i = 0; i < n; ++i) {
        float l, r;
        ref.process(in.l[i], in.r[i], l, r);
        ASSERT_EQ(out.l[i], l) << i;
        ASSERT_EQ(out.r[i], r) << i;
    }
}

TEST(ReverbModelTest, StageRunsTheModelFullyWetWithoutDry) {
    ReverbStage stage;
    const ReverbModel& m = stage.model();
    EXPECT_FLOAT_EQ(m.getWet(), 1.f);
    EXPECT_FLOAT_EQ(m.getDry(), 0.f);
    EXPECT_FLOAT_EQ(m.getWidth(), 1.f);
    EXPECT_EQ(m.getMode(), 0.f);
    EXPECT_FLOAT_EQ(m.getRoomSize(), 0.5f);
    EXPECT_FLOAT_EQ(m.getDamp(), 0.5f);
}

TEST(ReverbModelTest, MuteClearsRingsButNotCombStoresAndFreezeKeepsAll) {
    ReverbModel muted, running, frozen;
    Stereo in = sine(5000, 440, 44100), out(5000), silence(3000), tail(3000);
    for (ReverbModel* m : {&muted, &running, &frozen}) {
        m->setDry(0);
        m->setWet(1);
        m->processReplace(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 5000, 1);
    }
    const float store = muted.comb(0, 2).filterstore;
    // With a store of zero, the check that mute keeps it would prove nothing.
    ASSERT_NE(store, 0.f);
    muted.mute();
    EXPECT_EQ(muted.comb(0, 2).filterstore, store);
    // Freeze has to be on before mute is called, because it is what makes mute keep the rings.
    frozen.setMode(1.f);
    frozen.mute();
    // Measuring a tail also advances the model by 3000 samples, so each model is measured once,
    // from the same history.
    auto tailPeak = [&](ReverbModel& m) {
        m.processReplace(silence.l.data(), silence.r.data(), tail.l.data(), tail.r.data(), 3000, 1);
        return peak(tail.l, 0, 3000);
    };
    const float full = tailPeak(running);
    // Only what the comb stores write back in their last few samples remains.
    EXPECT_LT(tailPeak(muted), 0.1f * full);
    EXPECT_GT(tailPeak(frozen), 0.1f * full);
}

TEST(ReverbStageTest, LowpassCoefficientFollowsTheBase) {
    EXPECT_FLOAT_EQ(ReverbStage::lowpassCoefficient(1.f, 44100.f), 0.010357f);
    EXPECT_FLOAT_EQ(ReverbStage::lowpassCoefficient(0.5f, 44100.f), 0.001363f);  // curve entry 928
    // A zero coefficient holds the lowpass at its current value: 0 * wet + 1 * lp.
    EXPECT_EQ(ReverbStage::lowpassCoefficient(0.f, 44100.f), 0.f);
}

// Runs "11. Reverb" for a few slices and a reference built from a bare model.
struct ReverbRun {
    // The channels of wetL carry two different signals: l is the left wet signal, r the left dry
    // input at half level. Comparisons therefore use the left output.
    Stereo out, wetL;  // chain output; the model's low-passed wet signal (reference)
};

ReverbRun runReverb(float base, float depth, float mix) {
    Effects fx(44100.f);
    Slice s;
    // The type value counts from zero, so 10 selects entry 11. Base sets both the damping and the
    // output lowpass, and depth sets the room size.
    s.set(kEffType, 10.f).set(kEffBase, base).set(kEffDepth, depth).set(kEffMix, mix);
    s.denormal.value = 0.f;  // exact comparison with the reference
    const int len = 440, slices = 20;
    ReverbRun run{Stereo(len * slices), Stereo(len * slices)};
    Stereo in = sine(len * slices, 300, 44100);
    run.out = in;
    for (int k = 0; k < slices; ++k) fx.chain(run.out.l.data(), run.out.r.data(), k * len, len, s.ctx);

    ReverbModel m;
    m.setDry(0);
    m.setWet(1);
    m.setRoomSize(depth);
    m.setDamp(base);
    Stereo half = in, wet(len * slices);
    for (int i = 0; i < half.size(); ++i) {
        half.l[i] *= 0.5f;
        half.r[i] *= 0.5f;
    }
    // One call over all 8800 samples stands in for the chain's 20 slices, so the model's result
    // must not depend on how its input is split.
    m.processReplace(half.l.data(), half.r.data(), wet.l.data(), wet.r.data(), half.size(), 1);
    const float c = ReverbStage::lowpassCoefficient(base, 44100.f);
    float lp = 0.f;
    for (int i = 0; i < half.size(); ++i) {
        lp = c * wet.l[i] + (1 - c) * lp;
        run.wetL.l[i] = lp;
        run.wetL.r[i] = half.l[i];  // halved dry input
    }
    return run;
}

TEST(ReverbStageTest, MixLevels) {
    struct {
        // The scales follow 2 * mix for the wet signal and 1 - mix for the halved dry one. At mix
        // 0.5 that is the wet signal at 1 and the original input at 0.5 * 0.5 = 0.25.
        float mix, wetScale, dryScale;
    } cases[] = {{1.f, 2.f, 0.f}, {0.5f, 1.f, 0.5f}, {0.0101f, 0.0202f, 0.9899f}};
    for (const auto& c : cases) {
        const ReverbRun run = runReverb(1.f, 0.6f, c.mix);
        for (int i = 0; i < run.out.size(); ++i) {
            const float expect = run.wetL.l[i] * c.wetScale + run.wetL.r[i] * c.dryScale;
            ASSERT_NEAR(run.out.l[i], expect, 1e-6f) << "mix " << c.mix << " at " << i;
        }
    }
}

TEST(ReverbStageTest, BaseZeroSilencesTheWetSignal) {
    const ReverbRun run = runReverb(0.f, 0.8f, 0.5f);
    const Stereo in = sine(run.out.size(), 300, 44100);
    // The lowpass starts at 0 and cannot move, which leaves the dry path alone at a quarter of the
    // input.
    for (int i = 0; i < run.out.size(); ++i) ASSERT_NEAR(run.out.l[i], 0.25f * in.l[i], 1e-7f) << i;
}

TEST(ReverbStageTest, ClearRestartsTheTailButKeepsTheOutputLowpass) {
    Effects fx(44100.f);
    Slice s;
    s.set(kEffType, 10.f).set(kEffBase, 1.f).set(kEffDepth, 1.f).set(kEffMix, 1.f);
    Stereo in = sine(440, 300, 44100);
    for (int k = 0; k < 20; ++k) {
        // The chain works in place, so each slice needs a fresh copy of the input.
        Stereo b = in;
        fx.chain(b.l.data(), b.r.data(), 0, 440, s.ctx);
    }
    const float lpL = fx.reverb().lowpassLeft(), lpR = fx.reverb().lowpassRight();
    const float store = fx.reverb().model().comb(1, 5).filterstore;
    fx.clear();
    EXPECT_EQ(fx.reverb().lowpassLeft(), lpL);
    EXPECT_EQ(fx.reverb().lowpassRight(), lpR);
    EXPECT_EQ(fx.reverb().model().comb(1, 5).filterstore, store);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ReverbModel::kCombs; ++i) {
            const auto& comb = fx.reverb().model().comb(c, i);
            // The right combs are longer, so the loop bound comes from each comb's own size.
            for (int j = 0; j < comb.size; ++j) ASSERT_EQ(comb.ring[j], 0.f);
        }
}

}  // namespace
}  // namespace ivorel::test
