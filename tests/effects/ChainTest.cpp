// The effect chain as the driver calls it: dispatch by type, the bypass
// rule, per-stage overrides, crossfades, and what clear() reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "effects/Effects.h"
#include "tests/effects/EffectsTestUtil.h"

namespace ivorel::test {
namespace {

// Samples per slice, just under 10 ms at 44.1 kHz.
constexpr int kLen = 440;

// Holds one chain with one set of parameters. The chain keeps its state from one run() to the
// next, while the test signal and the slice counter start again at 0, so an exact comparison needs
// a fresh rig.
struct ChainRig {
    Effects fx{44100.f};
    Slice s;
    ChainRig(float type, float mix, float shape = 0.f) {
        s.set(kEffType, type).set(kEffMix, mix).set(kEffShape, shape);
        // Tests further down expect some of these numbers again: the feed 0.2 and the base 0.3.
        s.set(kEffBase, 0.3f).set(kEffDepth, 0.7f).set(kEffRate, 0.8f).set(kEffFeed, 0.2f);
    }
    // Runs `slices` slices of a sine at frame offset `start` of each block.
    Stereo run(int slices, int start = 0) {
        Stereo all(slices * kLen);
        for (int k = 0; k < slices; ++k) {
            // Seven samples of room after the slice show a write past its end; with start 333 the
            // block has 333 + 440 + 7 = 780 samples.
            Stereo block(start + kLen + 7);
            Stereo in = sine(kLen, 330, 44100);
            for (int i = 0; i < kLen; ++i) {
                // Time runs on over slice borders, with the same formula as in input(). The two
                // must stay alike, since the bypass tests compare them with no tolerance.
                const double t = (k * kLen + i) / 44100.0;
                block.l[start + i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 330 * t));
                block.r[start + i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 555 * t));
            }
            s.ctx.sliceCounter = k;
            fx.chain(block.l.data(), block.r.data(), start, kLen, s.ctx);
            for (int i = 0; i < start; ++i) EXPECT_EQ(block.l[i], 0.f);  // outside the slice: untouched
            EXPECT_EQ(block.l[start + kLen], 0.f);
            std::memcpy(&all.l[k * kLen], &block.l[start], kLen * sizeof(float));
            std::memcpy(&all.r[k * kLen], &block.r[start], kLen * sizeof(float));
        }
        return all;
    }
};

// The unprocessed signal that run() feeds to the chain. Left has 330 Hz and right 555 Hz, so
// swapped channels would not go unnoticed.
Stereo input(int slices) {
    Stereo in(slices * kLen);
    for (int i = 0; i < in.size(); ++i) {
        const double t = i / 44100.0;
        in.l[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 330 * t));
        in.r[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 555 * t));
    }
    return in;
}

// Compares over the length of a, so b must be at least as long. A tolerance of 0 demands equal
// samples.
bool same(const Stereo& a, const Stereo& b, float tol = 0.f) {
    for (int i = 0; i < a.size(); ++i)
        if (std::fabs(a.l[i] - b.l[i]) > tol || std::fabs(a.r[i] - b.r[i]) > tol) return false;
    return true;
}

TEST(ChainBypass, LowMixLeavesTheSliceUnchangedExceptSubAndAmplitudeMod) {
    for (float mix : {0.0099f, 0.01f /* just below 0.01 in single precision */, 0.f, -1.f,
                      std::numeric_limits<float>::quiet_NaN()}) {
        for (int type = 0; type < kEffectTypeCount; ++type) {
            // A new rig for each pair of type and mix, so that no filter or delay memory carries
            // over.
            ChainRig rig(static_cast<float>(type), mix);
            const bool changed = !same(rig.run(2), input(2));
            EXPECT_EQ(changed, type == 47 || type == 48) << "type " << type << " mix " << mix;
        }
    }
    // The other side of the limit: slightly above 0.01 the resonator has to change the signal.
    ChainRig above(0.f, 0.0101f);
    EXPECT_FALSE(same(above.run(2), input(2)));
}

TEST(ChainBypass, TypesOutsideTheMenuAndDistortionOnlyRunNothing) {
    // 77 is a menu entry, plain distortion, for which this chain has nothing to do; 133 is the
    // first number past the menu. Adding a tenth to -1.1 gives about -1, just outside. 1e30 and
    // NaN have no int value, so they must be sorted out before any conversion.
    for (float type : {77.f, 133.f, 500.f, -1.1f, -5.f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        ChainRig rig(type, 1.f);
        EXPECT_TRUE(same(rig.run(3), input(3))) << type;
    }
}

TEST(ChainDispatch, MenuPositionIsTruncatedAfterAddingATenth) {
    ChainRig a(-0.5f, 0.8f), b(0.f, 0.8f);  // trunc(-0.4) = 0: the resonator
    EXPECT_TRUE(same(a.run(3), b.run(3)));
    // 6.95 + 0.1 = 7.05, which truncates to 7.
    ChainRig c(6.95f, 0.8f), d(7.f, 0.8f);
    EXPECT_TRUE(same(c.run(3), d.run(3)));
    // 6.85 + 0.1 = 6.95 stays 6, where rounding to the nearest number would give 7.
    ChainRig e(6.85f, 0.8f), f(6.f, 0.8f);
    EXPECT_TRUE(same(e.run(3), f.run(3)));
}

// Reference: processors of our own, driven as a row prescribes.
struct Reference {
    Shared sh;
    Resonator res;
    Flanger flg;
    FilterBank fb;
    ReverbStage rev;
    SubOscillator sub;
    CrossfadeMixer mixer;
    CrossfadeScratch scratch;
    using Stage = std::function<void(float*, float*, int, int, const EffectParams&, EffectShared&)>;

    // Runs the stages for `slices` slices of the test input with the program params.
    Stereo run(EffectParams p, int slices, const std::vector<Stage>& serial, const Stage& pathB = {},
               const Stage& pathA = {}) {
        Stereo buf = input(slices);
        // The same object goes through all stages of a run, so a stage finds what the ones before
        // it stored there.
        EffectShared shared = sh.get();
        for (int k = 0; k < slices; ++k) {
            // p is this function's own copy, so the caller's parameters keep their counter.
            p.sliceCounter = k;
            float* l = &buf.l[k * kLen];
            float* r = &buf.r[k * kLen];
            for (const Stage& st : serial) st(l, r, 0, kLen, p, shared);
            // Without path A there is no crossfade and the serial result stands. A caller that
            // gives path A must also give path B, since calling an empty std::function throws.
            if (!pathA) continue;
            // Both paths start from the same serial output, which also stays in l and r for the
            // mixer.
            for (int i = 0; i < kLen; ++i) {
                scratch.al[i] = scratch.bl[i] = l[i];
                scratch.ar[i] = scratch.br[i] = r[i];
            }
            // B runs before A. The order counts, because both may set the shared feedback gain and
            // the later one wins.
            pathB(scratch.bl.data(), scratch.br.data(), 0, kLen, p, shared);
            pathA(scratch.al.data(), scratch.ar.data(), 0, kLen, p, shared);
            mixer.process(l, r, 0, kLen, scratch, p, shared);
        }
        return buf;
    }
    // The override changes a copy of the parameters, so it ends with this stage and the next one
    // sees the program's values again. The returned function refers to this Reference, which must
    // outlive it.
    Stage resonator(std::function<void(EffectParams&)> ov = {}) {
        return [this, ov](float* l, float* r, int s, int n, const EffectParams& p, EffectShared& sh) {
            EffectParams q = p;
            if (ov) ov(q);
            // Shapes above 6 are the retriggered ones: 7 is "SineRF", and kShape, 8, lies in that
            // range too.
            res.process(l, r, s, n, q.shape > 6, q, sh);
        };
    }
    Stage flanger(std::function<void(EffectParams&)> ov = {}) {
        return [this, ov](float* l, float* r, int s, int n, const EffectParams& p, EffectShared& sh) {
            EffectParams q = p;
            if (ov) ov(q);
            flg.process(l, r, s, n, q.shape > 6, q, sh);
        };
    }
    // Takes no override: a bank works with the program's values. In the tests below bank 0 is A1
    // and bank 7 is B2.
    Stage bank(int v) {
        return [this, v](float* l, float* r, int s, int n, const EffectParams& p, EffectShared& sh) {
            fb.process(v, l, r, s, n, p.shape > 6, p, sh);
        };
    }
    Stage reverb() {
        return [this](float* l, float* r, int s, int n, const EffectParams& p, EffectShared& sh) {
            rev.process(l, r, s, n, p, sh);
        };
    }
    // Used for rows where the sub oscillator comes before a crossfade.
    Stage subCombined() {
        return [this](float* l, float* r, int s, int n, const EffectParams& p, EffectShared& sh) {
            sub.process(l, r, s, n, true, p, sh);
        };
    }
};

// Each test runs one menu row through the chain and rebuilds it by hand with Reference. Both sides
// start from fresh state and get the same input, so they may differ only by rounding.
class ChainRows : public ::testing::Test {
protected:
    // Six slices make 2640 samples, so state has to survive five slice borders.
    static constexpr int kSlices = 6;
    // RandRF, so that the shared feedback gain depends on every stage that
    // sets it, in order.
    static constexpr float kShape = 8.f;
    // A snapshot of the rig's parameters; changes to the rig must be made before this is called.
    EffectParams program(ChainRig& r) { return r.s.params(); }
};

TEST_F(ChainRows, ResonatorFeedOverrideStaysInItsStage) {
    ChainRig r(11.f, 0.6f, kShape);  // "12. Resonator + Filter Bank A1"
    Reference ref;
    const Stereo expect =
        ref.run(program(r), kSlices, {ref.resonator([](EffectParams& q) { q.feed = 0.75f; }), ref.bank(0)});
    EXPECT_TRUE(same(r.run(kSlices), expect, 1e-6f));
    // Compares what the two runs left behind, so it has to come after both of them.
    EXPECT_FLOAT_EQ(r.fx.feedbackGain(), ref.sh.feedback.value());
    // The 0.75 must not have been written back into the program's parameters.
    EXPECT_EQ(r.s.ctx.v[kEffFeed], 0.2f);
}

TEST_F(ChainRows, FlangerFeedOverrideAndAFollowingBankSeeTheProgramValue) {
    ChainRig r(26.f, 0.6f);  // "27. Flanger + Filter Bank B2", RF off
    r.run(kSlices);
    EXPECT_FLOAT_EQ(r.fx.feedbackGain(), 0.2f);  // the bank set it from the program's feed
    Reference ref;
    const Stereo expect =
        ref.run(program(r), kSlices, {ref.flanger([](EffectParams& q) { q.feed = 0.5f; }), ref.bank(7)});
    // The first rig has already run and its memories are filled, so the comparison needs a new
    // one.
    ChainRig again(26.f, 0.6f);
    EXPECT_TRUE(same(again.run(kSlices), expect, 1e-6f));
    // This type sets no override, so a 0.5 left over from the flanger stage would show here.
    r.s.set(kEffType, 3.f);  // then a filter-bank-only type
    r.run(1);
    EXPECT_FLOAT_EQ(r.fx.feedbackGain(), 0.2f);
}

TEST_F(ChainRows, ResonatorPlusReverbSweepsTheResonatorFullyWet) {
    ChainRig r(28.f, 0.6f, kShape);  // "29. Resonator + Reverb"
    Reference ref;
    const Stereo expect = ref.run(program(r), kSlices,
                                  {ref.resonator([](EffectParams& q) {
                                       // A full sweep with no dry signal, for the resonator only;
                                       // the reverb still gets mix 0.6 and base 0.3.
                                       q.base = 0.f;
                                       q.depth = 1.f;
                                       q.mix = 1.f;
                                   }),
                                   ref.reverb()});
    EXPECT_TRUE(same(r.run(kSlices), expect, 1e-6f));
    EXPECT_FLOAT_EQ(r.fx.reverb().lastDamp(), 0.3f);  // the reverb keeps the program's base
}

// The fourth argument of ref.run is path B and the fifth path A. The second row swaps the roles of
// the first, so the paths cannot be derived from the name alone. Each block has its own Reference,
// because the processors keep state.
TEST_F(ChainRows, CrossfadePathsFollowTheTable) {
    {
        ChainRig r(31.f, 0.6f, kShape);  // "32. Crossfade Res + Filter Bank A1": B = Res, A = FB
        Reference ref;
        const Stereo expect = ref.run(program(r), kSlices, {}, ref.resonator(), ref.bank(0));
        EXPECT_TRUE(same(r.run(kSlices), expect, 1e-6f));
    }
    {
        ChainRig r(61.f, 0.6f, kShape);  // "62. Sub + Crossfade Res + Filter Bank A1": Sub; B = FB, A = Res
        Reference ref;
        const Stereo expect = ref.run(program(r), kSlices, {ref.subCombined()}, ref.bank(0), ref.resonator());
        EXPECT_TRUE(same(r.run(kSlices), expect, 1e-6f));
    }
    {
        ChainRig r(30.f, 0.6f, kShape);  // "31. Crossfade Fln + Reso": B = Flg, A = Res
        Reference ref;
        const Stereo expect = ref.run(program(r), kSlices, {}, ref.flanger(), ref.resonator());
        EXPECT_TRUE(same(r.run(kSlices), expect, 1e-6f));
    }
}

TEST_F(ChainRows, CrossfadeWithBaseOneAndNoDepthIsPathAAlone) {
    ChainRig r(29.f, 0.7f);  // "30. Crossfade Res + Flng": A = Flg
    // These values hold the fade at path A for good, so the expected signal is the flanger alone,
    // run as a serial stage.
    r.s.set(kEffBase, 1.f).set(kEffDepth, 0.f);
    Reference ref;
    const Stereo expect = ref.run(program(r), kSlices, {ref.flanger()});
    EXPECT_TRUE(same(r.run(kSlices), expect, 1e-6f));
}

TEST_F(ChainRows, CrossfadeOutputDoesNotDependOnTheSliceStart) {
    ChainRig a(95.f, 0.6f, kShape), b(95.f, 0.6f, kShape);  // "96. Dist + Crossfade Res + Bandpass 2"
    // The chain works on samples 333 to 772 of the second rig's blocks and on 0 to 439 of the
    // first's, and the results must be equal to the last bit.
    EXPECT_TRUE(same(a.run(kSlices, 0), b.run(kSlices, 333)));
}

TEST(ChainPieces, SliceLongerThanTheScratchIsRunInPieces) {
    Effects fx(44100.f);
    Slice s;
    // Type 31 is a crossfade and so needs the scratch buffers, which are shorter than this slice
    // of 40000 samples.
    s.set(kEffType, 31.f).set(kEffMix, 0.5f).set(kEffDepth, 0.5f);
    Stereo big = sine(40000, 200, 44100);
    fx.chain(big.l.data(), big.r.data(), 0, big.size(), s.ctx);
    // The ASSERT stops at the first bad sample instead of reporting thousands.
    for (int i = 0; i < big.size(); ++i) ASSERT_TRUE(std::isfinite(big.l[i]));
}

// Runs every stage hard for a while so that every memory holds something.
void exercise(Effects& fx, Slice& s, int slices) {
    for (int k = 0; k < slices; ++k) {
        // The pitch rises by 10 Hz a slice, from 250 Hz to 360 Hz over twelve slices, so the
        // stages do not settle on one steady tone.
        Stereo b = sine(kLen, 250 + 10 * k, 44100);
        s.ctx.sliceCounter = k;
        fx.ensemble(b.l.data(), b.r.data(), 0, kLen, s.ctx);
        fx.chain(b.l.data(), b.r.data(), 0, kLen, s.ctx);
        fx.dcBlocker(b.l.data(), b.r.data(), 0, kLen, s.ctx);
        fx.delay(b.l.data(), b.r.data(), 0, kLen, s.ctx);
        // Moves the pitch LFO on as well, whose value the clear() test reads.
        fx.voiceModulation().advancePitchLfo(s.ctx);
    }
}

bool allZero(const float* x, int n) {
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.f) return false;
    return true;
}

TEST(EffectsClear, SilencesTheMemoriesItShouldAndNothingElse) {
    Effects fx(44100.f);
    Slice s;
    s.set(kEffMix, 0.7f).set(kEffDepth, 0.8f).set(kEffBase, 0.4f).set(kEffRate, 0.7f).set(kEffFeed, 0.6f);
    s.set(kEffShape, 7.f).set(kEnsAmount, 0.5f).set(kEnsMix, 0.5f).set(kLfoRate, 0.4f);
    s.set(kDelTime1, 0.3f).set(kDelFeed1, 0.5f).set(kDelMix1, 0.5f);
    s.set(kDelTime2, 0.4f).set(kDelFeed2, 0.5f).set(kDelMix2, 0.5f);
    // The same Effects object goes through all these types, so each one adds to the memories that
    // the earlier ones filled.
    for (float type : {10.f, 125.f, 131.f, 49.f, 48.f, 47.f}) {  // reverb, crossfades, shifter, AM, sub
        s.set(kEffType, type);
        exercise(fx, s, 12);
    }
    const float gain = fx.feedbackGain();
    const float lfo = fx.pitchLfoValue();
    const float lpL = fx.reverb().lowpassLeft();
    const float store = fx.reverb().model().comb(0, 0).filterstore;
    const int wp = fx.stereoDelay().writePosition(0), rp = fx.stereoDelay().readPosition(1);
    // If these were 0 already, finding them unchanged after clear() would prove nothing.
    ASSERT_NE(gain, 0.f);
    ASSERT_NE(lpL, 0.f);

    fx.clear();

    // Left alone.
    EXPECT_EQ(fx.feedbackGain(), gain);
    EXPECT_EQ(fx.pitchLfoValue(), lfo);
    EXPECT_EQ(fx.reverb().lowpassLeft(), lpL);
    EXPECT_EQ(fx.reverb().model().comb(0, 0).filterstore, store);
    EXPECT_EQ(fx.stereoDelay().writePosition(0), wp);
    EXPECT_EQ(fx.stereoDelay().readPosition(1), rp);
    // Silenced.
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(allZero(fx.stereoDelay().ring(c), fx.stereoDelay().capacity()));
        for (const PitchShiftCore* core :
             {&fx.ensembleStage().core(c), &fx.subOscillator().core(c), &fx.pitchShifter().core(c)}) {
            // Contents and both positions have to go back together, so that each core starts again
            // from an empty ring.
            EXPECT_TRUE(allZero(core->ring(), PitchShiftCore::kSize));
            EXPECT_EQ(core->writeIndex(), 0);
            EXPECT_EQ(core->readPosition(), 0.f);
        }
    }
    const CrossfadeScratch& x = fx.crossfadeScratch();
    for (const auto* v : {&x.al, &x.ar, &x.bl, &x.br}) EXPECT_TRUE(allZero(v->data(), CrossfadeScratch::kSize));
    // Not every cleared value is zero: this coefficient goes back to -0.95.
    EXPECT_EQ(fx.resonator().coefficient(), -0.95f);
    EXPECT_EQ(fx.resonator().modulation(), 0.f);
    EXPECT_EQ(fx.flanger().position(), 0.f);
    EXPECT_EQ(fx.flanger().writeIndex(), 0);
    EXPECT_EQ(fx.filterBank().modulation(), 0.f);
    EXPECT_EQ(fx.crossfadeMixer().smoothed(), 0.f);
    EXPECT_EQ(fx.subOscillator().smoothed(), 0.f);
    EXPECT_EQ(fx.amplitudeModulator().smoothed(), 0.f);
    EXPECT_EQ(fx.pitchShifter().smoothed(), 0.f);

    // Filter memories: silence in gives (next to) silence out.
    for (float type : {0.f, 1.f, 2.f, 125.f}) {
        // A new object for each type, so that a leftover sound can be traced to that type. The
        // feed of 0.9 would keep any remaining signal ringing where it can be heard.
        Effects probe(44100.f);
        Slice q;
        q.set(kEffType, type).set(kEffMix, 1.f).set(kEffFeed, 0.9f).set(kEffDepth, 1.f);
        exercise(probe, q, 10);
        probe.clear();
        Stereo silence(kLen);
        probe.chain(silence.l.data(), silence.r.data(), 0, kLen, q.ctx);
        probe.dcBlocker(silence.l.data(), silence.r.data(), 0, kLen, q.ctx);
        // The limit is tiny but not zero, so a minute residue is allowed while any real leftover
        // fails.
        EXPECT_LT(peak(silence.l, 0, kLen), 1e-15f) << type;
        EXPECT_LT(peak(silence.r, 0, kLen), 1e-15f) << type;
    }
}

}  // namespace
}  // namespace ivorel::test
