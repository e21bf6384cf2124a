#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/Envelope.h"
#include "engine/VoiceRender.h"
#include "tests/engine/EngineFixture.h"

using namespace ivorel;
using enginetest::Record;

namespace {

TEST(SampleIndex, MatchesFloorToIndexEverywhere) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::vector<float> xs = {0.f,
                             -0.f,
                             0.5f,
                             -0.25f,
                             2.5f,
                             32767.f,
                             32767.5f,
                             32768.f,
                             -32768.f,
                             -32768.5f,
                             1e6f,
                             2147418112.f,
                             3e9f,
                             -3e9f,
                             1e30f,
                             -1e30f,
                             std::numeric_limits<float>::infinity(),
                             NAN};
    for (int i = 0; i < 20000; ++i) xs.push_back(std::ldexp(unit(rng), static_cast<int>(i % 40)) * (i % 3 ? 1 : -1));
    for (float x : xs) EXPECT_EQ(sampleIndex(x), FloorToIndex(x)) << x;
}

// Voices rendered from a small set: a looped and a one-shot zone, chosen by key.
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<int16_t> ramp(2000);
        for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(16 * i - 16000);
        folder.writeRaw("ramp", ramp);
        std::vector<int16_t> sine(4410);
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = static_cast<int16_t>(32000 * std::sin(2 * M_PI * 50 * i / 4410.0));
        folder.writeRaw("sine", sine);
        Record looped;  // notes 0..59
        looped.file1 = "sine";
        looped.loop1 = 1;
        looped.keyHigh = 71;
        Record oneShot;  // notes 60..
        oneShot.file1 = "ramp";
        oneShot.keyLow = 72;
        oneShot.gainRight = "0.5";
        enginetest::writeSets(folder, {{"Set", enginetest::descriptorText({looped, oneShot})}});
        engine.loadSampleSetList(folder.root);
        engine.loadSampleSet(0);
        engine.setMaxVoices(64);
    }
    // Renders `frames` in slices of `len`, collecting the left channel.
    std::vector<float> play(int frames, int len = 440) {
        std::vector<float> out;
        for (int done = 0; done < frames; done += len) {
            run.slice(std::min(len, frames - done));
            out.insert(out.end(), run.left.begin(), run.left.end());
        }
        return out;
    }

    enginetest::TempFolder folder;
    SoundEngine engine;
    DenormalOffset denormal;
    SliceContext ctx = enginetest::makeContext(44100.f, &denormal);
    // The runner keeps references to the engine and the context, so both are declared before it. A
    // test may assign a fresh context to ctx and the runner sees it, provided the new one points
    // at `denormal` again.
    enginetest::SliceRunner run{engine, ctx};
};

TEST_F(Render, IncrementByNoteAndRate) {
    struct Case {
        int note;
        float rate;
        float inc;
    };
    const Case cases[] = {{60, 44100.f, 1.f},      {72, 44100.f, 2.f},     {48, 44100.f, 0.5f},
                          {60, 48000.f, 0.91875f}, {84, 96000.f, 1.8375f}, {61, 44100.f, std::pow(2.f, 1.f / 12)}};
    for (const Case& c : cases) {
        engine.stopAllVoices();
        run.slice(1);
        ctx.sampleRate = c.rate;
        engine.noteOn(c.note, 100, 0, ctx);
        run.slice(64);
        ASSERT_EQ(engine.voiceCount(), 1u);
        EXPECT_FLOAT_EQ(engine.voice(0).lastIncrement, c.inc) << c.note << " " << c.rate;
    }
}

TEST_F(Render, PitchTermsAddInSemitones) {
    Voice v;
    v.key = 72;  // note 60
    SampleZone z;
    PitchState pitch;
    VoiceModulation mod;
    auto semitones = [&] { return 12.f * std::log2(voiceIncrement(v, z, ctx, pitch, mod)); };
    ctx.v[kCoarse] = 1.f;  // +12
    EXPECT_NEAR(semitones(), 12.f, 1e-4);
    ctx.v[kCoarse] = 0.f;  // -12
    ctx.v[kFine] = 1.f;    // +0.5
    EXPECT_NEAR(semitones(), -11.5f, 1e-4);
    ctx.v[kCoarse] = 0.5f;
    ctx.v[kFine] = 0.5f;
    z.tune = 0.7f;
    z.pitchOffset = -2.f;
    EXPECT_NEAR(semitones(), -1.3f, 1e-4);
    z = SampleZone();
    pitch.pitchBend = 1.f;  // smoothed: 0.1 after one call, 0.19 after two
    EXPECT_NEAR(semitones(), 0.2f, 1e-4);
    EXPECT_NEAR(semitones(), 0.38f, 1e-4);
    pitch = PitchState();
    // LfoDepth and the modulation wheel each add 2 semitones per unit of the
    // pitch LFO, which every call advances first.
    ctx.v[kLfoDepth] = 1.f;
    pitch.modulationAmount = 1.f;
    const float before = mod.pitchLfoValue();
    const float shift = semitones();
    const float w = mod.pitchLfoValue();
    EXPECT_NE(w, before);
    EXPECT_LT(w, -0.1f);  // rate 0 reads the table's first entry, centred: toward -0.5
    EXPECT_NEAR(shift, 4.f * w, 1e-4);
    v.key = 127 + 1000;  // far beyond the fold bound: still finite
    z.tune = 1e30f;
    EXPECT_TRUE(std::isfinite(voiceIncrement(v, z, ctx, pitch, mod)));
}

// A zone with samples advances the shared bend smoothing and the pitch LFO
// even when it is looped and too short to wrap (it renders nothing); only a
// zone without samples leaves them alone.
TEST_F(Render, ShortLoopAdvancesTheSharedPitchButSilentZoneDoesNot) {
    Voice v;
    v.key = 72;
    v.velocity = 1.f;
    v.held = 1;
    SampleZone zones[2];
    for (SampleZone& z : zones) {
        z.keyHigh = 200;
        z.velocityHigh = 127;
        z.looped = true;
    }
    zones[0].samples = std::shared_ptr<const int16_t[]>(new int16_t[3]{100, 200, 300});
    zones[0].frameCount = 3;  // playLength 0: nothing to wrap
    const struct {
        uint32_t zone;
        bool lfoAdvanced;
        float bend;
    } cases[] = {{0, true, 0.1f}, {1, false, 0.f}};
    for (const auto& c : cases) {
        PitchState pitch;
        pitch.pitchBend = 1.f;
        VoiceModulation mod;  // its pitch LFO starts at 0
        VoiceJob job;
        v.zone = c.zone;
        EXPECT_FALSE(prepareVoice(v, 1.f, zones, 2, ctx, pitch, mod, job)) << c.zone;
        EXPECT_EQ(mod.pitchLfoValue() != 0.f, c.lfoAdvanced) << c.zone;
        EXPECT_FLOAT_EQ(pitch.smoothedBend, c.bend) << c.zone;
    }
}

TEST_F(Render, PitchLfoAdvancesOncePerVoiceSlice) {
    engine.noteOn(40, 100, 0, ctx);
    engine.noteOn(70, 100, 0, ctx);
    VoiceModulation reference;
    for (int s = 0; s < 3; ++s) {
        reference.advancePitchLfo(ctx);  // once for each of the two voices
        reference.advancePitchLfo(ctx);
        run.slice(440);
        EXPECT_EQ(run.mod.pitchLfoValue(), reference.pitchLfoValue()) << "slice " << s;
    }
}

TEST_F(Render, DistortionShapesTheVoiceFromItsFirstType) {
    // Plays note 40 afresh under one EffType and EffMix.
    auto note = [&](float effType, float effMix) {
        engine.stopAllVoices();
        run.slice(1);
        ctx.v[kEffType] = effType;
        ctx.v[kEffMix] = effMix;
        ctx.renderedFrames = 0;
        engine.noteOn(40, 100, 0, ctx);
        return play(2200);
    };
    auto peak = [](const std::vector<float>& x) {
        float p = 0.f;
        for (float y : x) p = std::max(p, std::abs(y));
        return p;
    };
    const std::vector<float> clean = note(0.f, 0.f);
    EXPECT_GT(peak(clean), 1e-3f);
    // EffMix 0: amount and mix 0 pass the sample unchanged.
    const std::vector<float> unchanged = note(80.f, 0.f);
    for (std::size_t i = 0; i < clean.size(); ++i) ASSERT_NEAR(unchanged[i], clean[i], 1e-6f) << i;
    // EffMix 1: a square wave of height 0.1, from menu position 77 ("78. Distortion") on.
    const struct {
        float effType;
        bool distorts;
    } cases[] = {{76.85f, false}, {76.95f, true}, {80.f, true}, {500.f, true}, {-1.f, false}};
    for (const auto& c : cases) {
        const float p = peak(note(c.effType, 1.f));
        if (c.distorts)
            EXPECT_GT(p, 1.3f * peak(clean)) << c.effType;
        else
            EXPECT_EQ(p, peak(clean)) << c.effType;
    }
}

TEST_F(Render, OneShotStopsAtTheEndOfItsSample) {
    engine.noteOn(60, 127, 0, ctx);  // ramp of 2000 samples, 1997 playable, at one per frame
    const std::vector<float> out = play(4400);
    EXPECT_NE(out[1000], 0.f);
    EXPECT_NE(out[1995], 0.f);
    // Interpolation reads the sample after the current one, so playing stops when index + 1
    // reaches 1997: index 1995 is the last one heard. From there the buffer is not touched, not
    // even by the offset, hence the exact zeros.
    for (std::size_t i = 1996; i < out.size(); ++i) ASSERT_EQ(out[i], 0.f) << i;
    ASSERT_EQ(engine.voiceCount(), 1u);  // stays until released
    // The counter moves on by whole slices even after the sample is used up, so it shows the
    // frames elapsed and not the 1996 that sounded.
    EXPECT_EQ(engine.voice(0).frameCounter, 4400u);
    // The runner now holds just the last slice, frames 3960 to 4399, which lies wholly after the
    // end.
    EXPECT_FLOAT_EQ(run.right[0], 0.f);
}

TEST_F(Render, LoopedZoneWrapsAndKeepsSounding) {
    engine.noteOn(36, 127, 0, ctx);  // two octaves down: 0.25 source samples per frame
    engine.noteOn(59, 127, 0, ctx);  // near the top of the looped range: 0.94 per frame
    // One second passes the loop of 4407 samples more than once for both notes: 11025 source
    // samples for note 36 and about 41600 for note 59.
    play(44100);
    ASSERT_EQ(engine.voiceCount(), 2u);
    EXPECT_GT(run.peak(), 1e-3f);
    for (int i = 0; i < 2; ++i) {
        const Voice& v = engine.voice(i);
        // A wrap rewrites the counter to match the new position. If it went on counting frames,
        // both products would be far above the bound.
        const double pos = static_cast<double>(v.frameCounter) * v.lastIncrement;
        EXPECT_LT(pos, 4407.0 + 440.0) << i;  // within the loop (plus one slice)
    }
}

TEST_F(Render, LoopJoinIsSmooth) {
    // A raw join that jumps: after loop shaping no step appears at the wrap.
    std::vector<int16_t> s(1000);
    // With 3.3 periods the data ends near 0.95 of its height while it starts at 0, so an unshaped
    // join would jump by almost the peak.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 3.3 * i / 1000));
    folder.writeRaw("jump", s);
    Record r;
    r.file1 = "jump";
    r.loop1 = 1;
    enginetest::writeSets(folder, {{"Jump", enginetest::descriptorText({r})}});
    engine.loadSampleSetList(folder.root);
    // Index -1 leaves no zones, so nothing of the fixture's set remains when index 0 is loaded
    // from the new list.
    engine.loadSampleSet(-1);
    engine.loadSampleSet(0);
    ctx.v[kAttack] = 0.f;
    engine.noteOn(60, 127, 0, ctx);
    play(2000);  // settle the gain smoothing
    // 3000 frames at one sample per frame cross the join of this sample of 1000 about three times.
    const std::vector<float> out = play(3000);
    float maxStep = 0.f;
    for (std::size_t i = 1; i < out.size(); ++i) maxStep = std::max(maxStep, std::abs(out[i] - out[i - 1]));
    float peak = 0.f;
    for (float x : out) peak = std::max(peak, std::abs(x));
    // The sine itself moves by at most 2 * pi * 3.3 / 1000, about 0.02 of its height per sample,
    // so the limit of 0.1 leaves smooth playback well clear.
    EXPECT_LT(maxStep, 0.1f * peak);  // a step at the join would be about the peak
}

TEST_F(Render, CoarseChangeKeepsTheSourcePosition) {
    engine.noteOn(36, 100, 0, ctx);
    run.slice(440);        // 0.25 per frame: position 110
    ctx.v[kCoarse] = 1.f;  // one octave up: 0.5 per frame
    run.slice(440);
    const Voice& v = engine.voice(0);
    EXPECT_FLOAT_EQ(v.lastIncrement, 0.5f);
    EXPECT_EQ(v.frameCounter, 220u + 440u);  // 110 / 0.5, then one slice on
}

TEST_F(Render, VelocityResponse) {
    // The envelope is read at the start of each slice: the first slice of a
    // note aims at 0, the second at the full level.
    auto gainAfter = [&](int velocity) {
        engine.stopAllVoices();
        run.slice(1);
        engine.noteOn(40, velocity, 0, ctx);
        run.slice(440);
        // Smoothing keeps 0.99 of the distance per sample, so after 4000 samples what is left of
        // it is far below the tolerance.
        run.slice(4000);
        return engine.voice(0).smoothedGain;
    };
    ctx.v[kVelo] = 0.f;  // loudness independent of velocity
    EXPECT_NEAR(gainAfter(30), 1.f, 1e-3f);
    EXPECT_NEAR(gainAfter(127), 1.f, 1e-3f);
    ctx.v[kVelo] = 1.f;  // gain = envelope * velocity
    EXPECT_NEAR(gainAfter(30), 30.f / 127.f, 1e-3f);
    ctx.v[kVelo] = 0.5f;
    // The setting blends between the two cases above: 1 - 0.5 * (1 - 0) = 0.5, so velocity 0 still
    // sounds at half gain.
    EXPECT_NEAR(gainAfter(0), 0.5f, 1e-3f);
}

TEST_F(Render, ZoneTestAfterASetChange) {
    engine.noteOn(70, 100, 0, ctx);  // one-shot zone, key 82
    run.slice(100);
    Record low;
    low.file1 = "sine";
    low.keyHigh = 50;
    enginetest::writeSets(folder, {{"Low", enginetest::descriptorText({low})}});
    engine.loadSampleSetList(folder.root);
    engine.loadSampleSet(-1);
    engine.loadSampleSet(0);
    // The voice outlives the change of set, but its key 82 is above the new zone's top key 50. It
    // has to be passed over in the slice, without moving its counter by 440.
    const uint32_t counter = engine.voice(0).frameCounter;
    run.slice(440);
    EXPECT_EQ(run.peak(), 0.f);
    EXPECT_EQ(engine.voice(0).frameCounter, counter);  // state untouched
    EXPECT_EQ(engine.voiceCount(), 1u);
    engine.loadSampleSet(-1);  // no zones at all: the zone number names nothing
    run.slice(440);
    EXPECT_EQ(run.peak(), 0.f);
}

TEST_F(Render, DenormalOffsetFlipsOncePerVoiceSample) {
    // The offset flips after every sample of every voice, as if the voices
    // were rendered one after another; a used-up one-shot stops flipping it.
    engine.noteOn(40, 100, 0, ctx);
    run.slice(441);
    // An odd number of flips turns the starting +1e-20 negative. The 882 flips of two voices are
    // even and leave the sign as it was.
    EXPECT_EQ(denormal.value, -1e-20f);
    engine.noteOn(41, 100, 0, ctx);
    run.slice(441);  // 882 voice-samples
    EXPECT_EQ(denormal.value, -1e-20f);
    engine.stopAllVoices();
    run.slice(1);
    // Stopped voices are removed without rendering a sample, so this slice adds no flip.
    EXPECT_EQ(denormal.value, -1e-20f);
    engine.noteOn(60, 127, 0, ctx);  // the ramp: 1996 samples, then used up
    run.slice(2001);
    // 1996 flips are even and keep the sign; flipping through all 2001 frames would have turned it
    // positive.
    EXPECT_EQ(denormal.value, -1e-20f);
    run.slice(1);
    EXPECT_EQ(denormal.value, -1e-20f);
}

TEST_F(Render, FilterStaysFiniteAtEveryRateWithExtremeSettings) {
    const float rates[] = {8000.f, 11025.f, 22050.f, 32000.f, 44100.f, 96000.f, 192000.f};
    const float resos[] = {0.f, 0.5f, 1.f, 25.f};
    const float cutoffs[] = {0.f, 1.f};
    for (float rate : rates) {
        for (float reso : resos) {
            for (float cutoff : cutoffs) {
                engine.stopAllVoices();
                run.slice(1);
                // A new context also puts the clock back to 0 and clears settings from the
                // previous combination.
                ctx = enginetest::makeContext(rate, &denormal);
                ctx.v[kReso] = reso;
                ctx.v[kCutoff] = cutoff;
                // Full envelope amount and velocity opening push the filter towards its upper
                // limit even in the cases where the cutoff is 0.
                ctx.v[kFAmount] = 1.f;
                ctx.v[kFVelo] = 1.f;
                engine.noteOn(45, 127, 0, ctx);
                engine.noteOn(70, 127, 0, ctx);
                float peak = 0.f;
                // A slice is about 10 ms at each rate, so the 50 slices cover about half a second
                // whatever the rate.
                const int len = static_cast<int>(rate * 0.01f);
                for (int s = 0; s < 50; ++s) {
                    run.slice(len);
                    peak = std::max(peak, run.peak());
                }
                EXPECT_TRUE(std::isfinite(peak)) << rate << " " << reso << " " << cutoff;
                EXPECT_LT(peak, 50.f) << rate << " " << reso << " " << cutoff;
                // The feedback contains 1 / (1 - coefficient), which grows without bound as the
                // coefficient nears 1. The cap keeps it finite, and the small margin allows for
                // float rounding.
                for (uint32_t i = 0; i < engine.voiceCount(); ++i)
                    EXPECT_LE(engine.voice(i).smoothedCutoff, kMaxFilterCoefficient + 1e-6f);
            }
        }
    }
}

TEST_F(Render, WildParametersNeitherCrashNorPoison) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<int, float> cases[] = {{kCoarse, nan},  {kCoarse, 1e30f}, {kCoarse, -1e30f}, {kFine, inf},
                                           {kReso, nan},    {kCutoff, nan},   {kEffType, nan},   {kRelease, nan},
                                           {kAttack, nan},  {kFAttack, nan},  {kVelo, nan},      {kFVelo, -inf},
                                           {kLfoDepth, nan}};
    for (auto [param, value] : cases) {
        // Note 40 takes the looped renderer and note 70 the one-shot one.
        for (int note : {40, 70}) {
            engine.stopAllVoices();
            run.slice(1);
            ctx = enginetest::makeContext(44100.f, &denormal);
            // One setting at a time is spoilt in an otherwise plain context, so a failure names
            // its cause.
            ctx.v[param] = value;
            engine.noteOn(note, 100, 0, ctx);
            for (int s = 0; s < 20; ++s) {
                run.slice(440);
                for (float x : run.left) ASSERT_TRUE(std::isfinite(x)) << param << " " << note;
            }
            // The release stage begins here, so one more slice carries the bad value through that
            // as well.
            engine.noteOff(note, ctx);
            run.slice(440);
        }
    }
}

}  // namespace

namespace {

// 9 to 15 voices (looped and one-shot zones mixed, a one-shot hit with exact
// zeros at its head, in its middle and at its tail), with and without the
// distortion stage, rendered together give exactly the sum of the same voices
// rendered one by one into the same buffers, in the same order, with one
// offset passed from voice to voice.
TEST(RenderBatches, VoicesTogetherEqualVoicesOneByOne) {
    enginetest::TempFolder folder;
    std::vector<int16_t> tone(3000), hit(1500);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(15000 * std::sin(i * 0.0371) + 5000 * std::sin(i * 0.31));
    for (std::size_t i = 0; i < hit.size(); ++i) {
        const bool silent = i < 200 || (i >= 600 && i < 800) || i >= 1400;
        hit[i] = silent ? 0 : static_cast<int16_t>(20000 * std::sin(i * 0.05) * (1.0 - i / 1500.0));
    }
    folder.writeRaw("tone", tone);
    folder.writeRaw("hit", hit);
    enginetest::Record looped;
    looped.file1 = "tone";
    looped.loop1 = 1;
    looped.keyHigh = 75;
    enginetest::Record oneShot;
    oneShot.file1 = "hit";
    oneShot.keyLow = 76;
    oneShot.gainRight = "0.7";
    enginetest::writeSets(folder, {{"Set", enginetest::descriptorText({looped, oneShot})}});
    auto sameBits = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };

    const int allNotes[] = {30, 70, 45, 52, 80, 90, 61, 35, 100, 40, 66, 77, 33, 85, 58};
    const int slices = 40, len = 441;
    for (bool distort : {false, true}) {
        for (int voices = 9; voices <= 15; ++voices) {
            const std::vector<int> notes(allNotes, allNotes + voices);
            auto makeEngine = [&](SoundEngine& e) {
                e.loadSampleSetList(folder.root);
                e.loadSampleSet(0);
                e.setMaxVoices(64);
            };
            DenormalOffset dAll;
            SliceContext ctxAll = enginetest::makeContext(44100.f, &dAll);
            ctxAll.v[kReso] = 0.6f;
            ctxAll.v[kCutoff] = 0.4f;
            ctxAll.v[kFAmount] = 0.5f;
            ctxAll.v[kRelease] = 0.3f;
            ctxAll.v[kEffType] = distort ? 80.f : 0.f;
            ctxAll.v[kEffMix] = 0.5f;  // distortion amount and mix 0.5: the sign of every exact zero shows
            SoundEngine together;
            makeEngine(together);
            std::vector<SoundEngine> alone(notes.size());
            std::vector<SliceContext> ctxAlone(notes.size(), ctxAll);
            DenormalOffset dAlone;
            for (std::size_t v = 0; v < notes.size(); ++v) {
                makeEngine(alone[v]);
                ctxAlone[v].denormal = &dAlone;
                together.noteOn(notes[v], 60 + static_cast<int>(v) * 4, 0, ctxAll);
                alone[v].noteOn(notes[v], 60 + static_cast<int>(v) * 4, 0, ctxAlone[v]);
            }
            VoiceModulation modAll;
            std::vector<VoiceModulation> modAlone(notes.size());
            PitchState pitchAll;
            std::vector<PitchState> pitchAlone(notes.size());
            for (int s = 0; s < slices; ++s) {
                if (s == 20) {  // release half of them mid-way
                    for (std::size_t v = 0; v < notes.size(); v += 2) {
                        together.noteOff(notes[v], ctxAll);
                        alone[v].noteOff(notes[v], ctxAlone[v]);
                    }
                }
                std::vector<float> l1(len, 0.f), r1(len, 0.f), l2(len, 0.f), r2(len, 0.f);
                together.mixVoices(l1.data(), r1.data(), 0, len, ctxAll, pitchAll, modAll);
                for (std::size_t v = 0; v < notes.size(); ++v)
                    alone[v].mixVoices(l2.data(), r2.data(), 0, len, ctxAlone[v], pitchAlone[v], modAlone[v]);
                for (int i = 0; i < len; ++i) {
                    ASSERT_TRUE(sameBits(l1[i], l2[i]))
                        << "distort " << distort << " voices " << voices << " slice " << s << " frame " << i;
                    ASSERT_TRUE(sameBits(r1[i], r2[i]))
                        << "distort " << distort << " voices " << voices << " slice " << s << " frame " << i;
                }
                ASSERT_EQ(dAll.value, dAlone.value) << "slice " << s;
                ctxAll.renderedFrames += len;
                for (auto& c : ctxAlone) c.renderedFrames += len;
            }
        }
    }
}

}  // namespace
