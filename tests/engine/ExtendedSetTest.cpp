// Extended descriptors: which descriptors read as extended, the play rules
// after their end mark, loops inside a sample, and the zone choice of round
// robins, random layers, release triggers and choke groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/SamplePreparation.h"
#include "engine/SampleSetFormat.h"
#include "engine/VoiceRender.h"
#include "tests/engine/EngineFixture.h"

using namespace ivorel;
using enginetest::Record;

namespace {

std::string extended(const std::vector<Record>& records, const std::string& rules) {
    return std::string(kExtendedMark) + "\n" + enginetest::descriptorText(records) + "<<<\n" + rules;
}

// --- descriptors ---

TEST(ExtendedDescriptor, OrdinaryAndExtendedTextsReadAsTheirKind) {
    const std::string rule = "<zone=0 loop=10,90 seq=3,2 rand=0.25,0.5 trigger=release group=4 offby=5>";
    const std::vector<Record> many(130);
    struct Case {
        const char* what;
        std::string text;
        std::size_t zones;
        uint32_t loopStart, loopEnd, seqLength, seqPosition;
        float randLow, randHigh;
        bool release;
        uint32_t group, offBy;
    };
    const Case cases[] = {
        // Ordinary descriptors: rules after the end mark are free text; 128 zones at most.
        {"ordinary", enginetest::descriptorText({Record{}}) + "<<<" + rule, 1, 0, 0, 1, 1, 0.f, 1.f, false, 0, 0},
        {"ordinary, 130 records", enginetest::descriptorText(many), 128, 0, 0, 1, 1, 0.f, 1.f, false, 0, 0},
        {"mark not at the start", " " + extended({Record{}}, rule), 1, 0, 0, 1, 1, 0.f, 1.f, false, 0, 0},
        // Extended ones.
        {"extended", extended({Record{}}, rule), 1, 10, 90, 3, 2, 0.25f, 0.5f, true, 4, 5},
        {"extended, 130 records", extended(many, ""), 130, 0, 0, 1, 1, 0.f, 1.f, false, 0, 0},
        {"no end mark: no rules", std::string(kExtendedMark) + enginetest::descriptorText({Record{}}) + rule, 1, 0, 0,
         1, 1, 0.f, 1.f, false, 0, 0},
        // Values out of range leave the defaults; unknown words are skipped.
        {"bad values",
         extended({Record{}}, "<zone=0 loop=90,90 seq=3,4 rand=0.6,0.2 trigger=later colour=red group=-3>"), 1, 0, 0, 1,
         1, 0.f, 1.f, false, 0, 0},
        {"zone out of range", extended({Record{}}, "<zone=1 loop=1,2><zone=-0 seq=2,1><zone= seq=2,2>"), 1, 0, 0, 1, 1,
         0.f, 1.f, false, 0, 0},
        {"rand clamped, later token wins",
         extended({Record{}}, "<zone=0 rand=-1,7><zone=0 group=2 trigger=release trigger=attack>"), 1, 0, 0, 1, 1, 0.f,
         1.f, false, 2, 0},
    };
    for (const Case& c : cases) {
        const std::vector<ZoneEntry> z = parseDescriptor(c.text);
        ASSERT_EQ(z.size(), c.zones) << c.what;
        const ZoneEntry& e = z[0];
        EXPECT_EQ(e.loopStart, c.loopStart) << c.what;
        EXPECT_EQ(e.loopEnd, c.loopEnd) << c.what;
        EXPECT_EQ(e.rules.seqLength, c.seqLength) << c.what;
        EXPECT_EQ(e.rules.seqPosition, c.seqPosition) << c.what;
        EXPECT_EQ(e.rules.randLow, c.randLow) << c.what;
        EXPECT_EQ(e.rules.randHigh, c.randHigh) << c.what;
        EXPECT_EQ(e.rules.releaseTrigger, c.release) << c.what;
        EXPECT_EQ(e.rules.group, c.group) << c.what;
        EXPECT_EQ(e.rules.offBy, c.offBy) << c.what;
        // The records read as an ordinary reader reads them.
        EXPECT_EQ(e.fileName, "a") << c.what;
        EXPECT_EQ(e.keyHigh, 127u) << c.what;
    }
}

TEST(ExtendedDescriptor, VelocityCurvePointsAndGains) {
    const auto z = parseDescriptor(extended({Record{}}, "<zone=0 velcurve=127:1,0:0,64:0.1,100:9>"));
    ASSERT_EQ(z.size(), 1u);
    ASSERT_EQ(z[0].velocityCurve.size(), 4u);
    EXPECT_EQ(z[0].velocityCurve[0].velocity, 0);         // sorted by velocity
    EXPECT_EQ(z[0].velocityCurve[2].gain, kMaxZoneGain);  // held to the zone gain range
    float gains[128];
    velocityCurveGains({{32, 0.2f}, {96, 0.6f}}, gains);
    EXPECT_FLOAT_EQ(gains[0], 0.2f);  // flat before the first point
    EXPECT_FLOAT_EQ(gains[64], 0.4f);
    EXPECT_FLOAT_EQ(gains[127], 0.6f);
    velocityCurveGains({}, gains);
    EXPECT_EQ(gains[127], 1.f);
}

TEST(ExtendedDescriptor, ZoneEnvelopeRuleAndLevels) {
    const auto z = parseDescriptor(
        extended({Record{}, Record{}, Record{}}, "<zone=0 env=0.1,0.2,2,200><zone=1 env=-1,0,1,10><zone=2 env=0,0,1>"));
    ASSERT_EQ(z.size(), 3u);
    const ZoneRules& r = z[0].rules;
    ASSERT_TRUE(r.hasEnvelope);
    EXPECT_EQ(r.sustainDb, 144.f);         // held to 144 dB
    EXPECT_FALSE(z[1].rules.hasEnvelope);  // a negative time
    EXPECT_FALSE(z[2].rules.hasEnvelope);  // three values
    struct Case {
        float seconds, level;
    };
    ZoneRules e;
    e.hasEnvelope = true;
    e.attack = 0.1f, e.hold = 0.2f, e.decay = 2.f, e.sustainDb = 40.f;
    const Case cases[] = {{0.f, 0.f}, {0.05f, 0.5f}, {0.2f, 1.f}, {0.3f, 1.f}, {0.7f, 0.1f}, {5.f, 0.01f}};
    for (const Case& c : cases) EXPECT_NEAR(zoneEnvelopeLevel(e, c.seconds), c.level, 1e-5f) << c.seconds;
    EXPECT_EQ(zoneEnvelopeLevel(ZoneRules{}, 3.f), 1.f);
}

// --- loops inside a sample ---

TEST(LoopPoints, LoadEndsAtTheLoopWithItsStartAfterIt) {
    enginetest::TempFolder f;
    std::vector<int16_t> ramp(300);
    for (int i = 0; i < 300; ++i) ramp[i] = static_cast<int16_t>(i * 10);
    f.writeRaw("ramp", ramp);
    const LoadedSample l = loadLoopedSample(f.path("ramp.raw"), 100, 200);
    ASSERT_EQ(l.frames, 203u);  // the renderer plays 200, then wraps to 100
    // Normalised to the peak of what it keeps (1990), neither windowed nor faded.
    const double gain = static_cast<double>(32767.f / 1990.f);
    EXPECT_EQ(l.samples[0], 0);
    EXPECT_EQ(l.samples[150], static_cast<int16_t>(1500.0 / 32768 * gain * 32767));
    EXPECT_EQ(l.samples[199], static_cast<int16_t>(1990.0 / 32768 * gain * 32767));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(l.samples[200 + k], l.samples[100 + k]) << k;

    EXPECT_EQ(loadLoopedSample(f.path("ramp.raw"), 250, 400).frames, 303u);      // the end held to the file
    EXPECT_EQ(loadLoopedSample(f.path("ramp.raw"), 300, 400).samples, nullptr);  // the loop lies past the file
    const LoadedSample one = loadLoopedSample(f.path("ramp.raw"), 299, 300);     // a loop of one sample
    ASSERT_EQ(one.frames, 303u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(one.samples[300 + k], one.samples[299]);
}

// The wrap lands on the loop start: a voice at 190 of a loop 100..200 reads
// 200 at sample 10 of the slice, which becomes 100; a whole-sample loop wraps
// to 0 instead, a loop of one sample on every sample after the first wrap.
// Both kernels where the processor runs them.
TEST(LoopPoints, VoiceWrapsToTheLoopStart) {
    std::vector<int16_t> s(203, 100);
    for (VoiceKernel k : {VoiceKernel::Sse2, VoiceKernel::Avx2}) {
        if (!voiceKernelSupported(k)) continue;
        const VoiceKernel saved = voiceKernel();
        setVoiceKernel(k);
        const std::pair<uint32_t, uint32_t> cases[] = {{0, 0 - 10 + 20}, {100, 100 - 10 + 20}, {199, 199 - 19 + 20}};
        for (const auto& [loopStart, counter] : cases) {
            Voice v;
            v.frameCounter = 190;
            VoiceJob job;
            job.voice = &v;
            job.run.s = s.data();
            job.run.playLength = 200;
            job.run.loopStart = loopStart;
            job.run.looped = true;
            job.run.inc = 1.f;
            const SliceContext ctx = enginetest::makeContext();
            float left[20] = {}, right[20] = {};
            renderVoiceJobs(&job, 1, left, right, 0, 20, ctx);
            EXPECT_EQ(v.frameCounter, counter) << loopStart;
        }
        setVoiceKernel(saved);
    }
}

// --- zone choice ---

class ExtendedVoices : public ::testing::Test {
protected:
    void SetUp() override {
        folder.writeRaw("a", std::vector<int16_t>(4410, 8000));
        folder.writeRaw("b", std::vector<int16_t>(4410, 8000));
        folder.writeRaw("c", std::vector<int16_t>(4410, 8000));
        folder.writeRaw("short", std::vector<int16_t>(500, 8000));
    }
    // Zones over every key and velocity, playing `files`, with a rule token each.
    void load(const std::vector<std::string>& files, const std::vector<std::string>& rules) {
        std::vector<Record> records;
        for (const std::string& f : files) {
            Record r;
            r.file1 = f;
            records.push_back(r);
        }
        std::string text;
        for (std::size_t i = 0; i < rules.size(); ++i) text += "<zone=" + std::to_string(i) + " " + rules[i] + ">\n";
        enginetest::writeSets(folder, {{"Set", extended(records, text)}});
        engine.loadSampleSetList(folder.root);
        engine.loadSampleSet(-1);
        engine.loadSampleSet(0);
    }
    // Zone of the newest voice after a note-on and note-off of `note`, or -1 for none.
    int strike(int note = 60, int velocity = 100) {
        const uint32_t before = engine.voiceCount();
        engine.noteOn(note, velocity, 0, ctx);
        const int zone =
            engine.voiceCount() > before ? static_cast<int>(engine.voice(engine.voiceCount() - 1).zone) : -1;
        EXPECT_LE(engine.voiceCount(), before + 1) << "one zone per note";
        engine.noteOff(note, ctx);
        run.slice(440);
        for (int i = 0; i < 10; ++i) run.slice(440);  // let the release end
        return zone;
    }
    enginetest::TempFolder folder;
    SoundEngine engine;
    SliceContext ctx = enginetest::makeContext();
    enginetest::SliceRunner run{engine, ctx};
};

TEST_F(ExtendedVoices, RoundRobinPlaysOneZonePerNoteInOrderAndRestarts) {
    load({"a", "b", "c"}, {"seq=3,1", "seq=3,2", "seq=3,3"});
    std::vector<int> got;
    for (int i = 0; i < 7; ++i) got.push_back(strike());
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    // Stopping every voice (a program change, a restored state) starts the cycle again.
    engine.stopAllVoices();
    EXPECT_EQ(strike(), 0);
    EXPECT_EQ(strike(), 1);
}

TEST_F(ExtendedVoices, RandomLayersOnePerNoteAndReproducible) {
    load({"a", "b"}, {"rand=0,0.5", "rand=0.5,1"});
    std::vector<int> first;
    for (int i = 0; i < 32; ++i) first.push_back(strike());
    EXPECT_NE(std::count(first.begin(), first.end(), 0), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), 1), 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), -1), 0);
    engine.stopAllVoices();
    std::vector<int> again;
    for (int i = 0; i < 32; ++i) again.push_back(strike());
    EXPECT_EQ(again, first);
    // Another instance from its start plays the same layers.
    SoundEngine other;
    other.loadSampleSetList(folder.root);
    other.loadSampleSet(0);
    SliceContext otherCtx = enginetest::makeContext();
    enginetest::SliceRunner otherRun{other, otherCtx};
    std::vector<int> fresh;
    for (int i = 0; i < 32; ++i) {
        other.noteOn(60, 100, 0, otherCtx);
        fresh.push_back(static_cast<int>(other.voice(other.voiceCount() - 1).zone));
        other.noteOff(60, otherCtx);
        for (int k = 0; k < 11; ++k) otherRun.slice(440);
    }
    EXPECT_EQ(fresh, first);
}

TEST_F(ExtendedVoices, ReleaseTriggerStartsAtNoteOffWithTheNoteOnVelocity) {
    load({"a", "short"}, {"", "trigger=release"});
    engine.noteOn(60, 90, 0, ctx);
    ASSERT_EQ(engine.voiceCount(), 1u);
    EXPECT_EQ(engine.voice(0).zone, 0u);
    run.slice(440);
    engine.noteOff(60, ctx);
    ASSERT_EQ(engine.voiceCount(), 2u);
    const Voice& r = engine.voice(1);
    EXPECT_EQ(r.zone, 1u);
    EXPECT_TRUE(r.held);
    EXPECT_EQ(r.velocity, 90 * (1.f / 127.f));
    EXPECT_EQ(r.startFrame, ctx.renderedFrames);
    EXPECT_TRUE(engine.voice(0).releasing);
    // The release sample (497 samples played) ends by itself, though no key releases it.
    run.slice(440);
    run.slice(440);
    run.slice(440);
    for (uint32_t i = 0; i < engine.voiceCount(); ++i) EXPECT_NE(engine.voice(i).zone, 1u) << i;
    // A second note-off of the key starts nothing more.
    const uint32_t count = engine.voiceCount();
    engine.noteOff(60, ctx);
    EXPECT_EQ(engine.voiceCount(), count);

    for (int i = 0; i < 8; ++i) run.slice(440);
    ASSERT_EQ(engine.voiceCount(), 0u);

    // Under the pedal the release zone waits for the pedal.
    engine.noteOn(62, 50, 0, ctx);
    engine.markPedalNoteOff(62);
    EXPECT_EQ(engine.voiceCount(), 1u);
    engine.pedalUpRelease(ctx);
    ASSERT_EQ(engine.voiceCount(), 2u);
    EXPECT_EQ(engine.voice(1).zone, 1u);
    EXPECT_EQ(engine.voice(1).velocity, 50 * (1.f / 127.f));
}

TEST_F(ExtendedVoices, ChokeGroupsReleaseTheVoicesTheyNameInOrder) {
    // 0: open hat (choked by group 1), 1: closed hat (group 1), 2: another open
    // hat choked by group 1, 3: a cymbal nobody chokes.
    // Every zone on a key of its own.
    std::vector<Record> records(4);
    const char* files[] = {"a", "b", "a", "c"};
    for (int i = 0; i < 4; ++i) {
        records[i].file1 = files[i];
        records[i].keyLow = records[i].keyHigh = 72 + i;  // notes 60..63
    }
    enginetest::writeSets(folder, {{"Set", extended(records,
                                                    "<zone=0 group=2 offby=1><zone=1 group=1 offby=1>"
                                                    "<zone=2 offby=1><zone=3>")}});
    engine.loadSampleSetList(folder.root);
    engine.loadSampleSet(-1);
    engine.loadSampleSet(0);

    engine.setMaxVoices(64);
    engine.noteOn(60, 100, 0, ctx);  // open hat
    engine.noteOn(63, 100, 0, ctx);  // cymbal
    engine.noteOn(62, 100, 0, ctx);  // second open hat
    run.slice(440);
    engine.noteOn(61, 100, 0, ctx);  // closed hat: chokes both open hats, not the cymbal
    ASSERT_EQ(engine.voiceCount(), 4u);
    EXPECT_TRUE(engine.voice(0).kill && engine.voice(0).releasing);
    EXPECT_FALSE(engine.voice(1).kill);
    EXPECT_TRUE(engine.voice(1).held);
    EXPECT_TRUE(engine.voice(2).kill);
    EXPECT_TRUE(engine.voice(3).held && !engine.voice(3).kill);
    run.slice(440);  // the choked voices fade over this slice and leave
    ASSERT_EQ(engine.voiceCount(), 2u);
    EXPECT_EQ(engine.voice(0).key, 63 + 12);
    // A closed hat chokes the closed hat before it (SF2's exclusive class).
    engine.noteOn(61, 100, 0, ctx);
    EXPECT_TRUE(engine.voice(1).kill);
    EXPECT_FALSE(engine.voice(2).kill);
}

// Velocity layers split at 40: an extended set compares the note-on's MIDI
// velocity (40 takes the upper layer, as SoundFont players do), an ordinary
// one its velocity index (39 for velocity 40), at note-on and when rendering.
TEST_F(ExtendedVoices, ExtendedSetsCompareMidiVelocities) {
    std::vector<Record> layers(2);
    layers[0].velHigh = 39;
    layers[1].file1 = "b";
    layers[1].velLow = 40;
    for (bool isExtended : {true, false}) {
        const std::string text = isExtended ? extended(layers, "") : enginetest::descriptorText(layers);
        enginetest::writeSets(folder, {{"Set", text}});
        engine.loadSampleSetList(folder.root);
        engine.loadSampleSet(-1);
        engine.loadSampleSet(0);
        engine.noteOn(60, 40, 0, ctx);
        ASSERT_EQ(engine.voiceCount(), 1u) << isExtended;
        EXPECT_EQ(engine.voice(0).zone, isExtended ? 1u : 0u);
        VoiceJob job;
        PitchState pitch;
        VoiceModulation mod;
        Voice v = engine.voice(0);
        SampleZone zones[2] = {engine.zone(0), engine.zone(1)};
        EXPECT_TRUE(prepareVoice(v, 0.5f, zones, 2, ctx, pitch, mod, job)) << "the render's zone test agrees";
        engine.stopAllVoices();
        run.slice(440);
    }
}

// Zones in a row with one curve and one loop choice (the layers of a sound)
// share its 128 gains; a looped zone, which holds their square roots, or
// another curve starts an array of its own. Every zone holds the gains of its
// own curve either way.
TEST_F(ExtendedVoices, ZonesInARowWithOneCurveShareItsGains) {
    const std::string x = "velcurve=0:0,64:0.25,127:1", y = "velcurve=0:0,127:0.5";
    struct Zone {
        const char* file;
        int loop;
        std::string curve;
        int sameAs;  // earlier zone whose array it shares, or -1
    };
    const Zone zones[] = {{"a", 0, x, -1}, {"b", 0, x, 0},  {"c", 1, x, -1},
                          {"a", 0, x, -1}, {"b", 0, y, -1}, {"a", 0, y, 4}};
    std::vector<Record> records;
    std::string rules;
    for (std::size_t i = 0; i < std::size(zones); ++i) {
        Record r;
        r.file1 = zones[i].file;
        r.loop1 = zones[i].loop;
        records.push_back(r);
        rules += "<zone=" + std::to_string(i) + " " + zones[i].curve + ">\n";
    }
    enginetest::writeSets(folder, {{"Set", extended(records, rules)}});
    engine.loadSampleSetList(folder.root);
    engine.loadSampleSet(-1);
    engine.loadSampleSet(0);
    ASSERT_EQ(engine.zoneCount(), static_cast<int>(std::size(zones)));
    for (std::size_t i = 0; i < std::size(zones); ++i) {
        const SampleZone& z = engine.zone(static_cast<int>(i));
        ASSERT_TRUE(z.velocityGain) << i;
        const std::vector<ZoneEntry> entries = parseDescriptor(extended(records, rules));
        float want[128];
        velocityCurveGains(entries[i].velocityCurve, want);
        for (int u = 0; u < 128; ++u) {
            const float w = z.looped ? std::sqrt(want[u]) : want[u];
            ASSERT_EQ(z.velocityGain[u], w) << "zone " << i << " velocity " << u;
        }
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_EQ(z.velocityGain.get() == engine.zone(static_cast<int>(j)).velocityGain.get(),
                      zones[i].sameAs == static_cast<int>(j))
                << "zones " << j << " and " << i;
    }
}

TEST_F(ExtendedVoices, VelocityCurveSetsTheGainsVelocityShare) {
    load({"a", "b"}, {"velcurve=0:0,127:1 ", "velcurve=0:0,64:0.25,127:1"});
    engine.noteOn(60, 64, 0, ctx);
    ASSERT_EQ(engine.voiceCount(), 2u);
    EXPECT_EQ(engine.voice(0).ampVelocity, static_cast<float>(64.0 / 127.0));
    EXPECT_EQ(engine.voice(1).ampVelocity, 0.25f);
    // With full velocity response the target gain is the envelope times the curve's value.
    ctx.v[kVelo] = 1.f;
    Voice v = engine.voice(1);
    VoiceJob job;
    PitchState pitch;
    VoiceModulation mod;
    SampleZone zones[2] = {engine.zone(0), engine.zone(1)};
    ASSERT_TRUE(prepareVoice(v, 0.5f, zones, 2, ctx, pitch, mod, job));
    EXPECT_EQ(job.run.a, 0.5f * 0.25f);
    // A zone envelope scales the target gain: 20 dB down after 0.2 s of a
    // 100 dB-per-second fall; a looped zone takes the square root.
    zones[1].rules.hasEnvelope = true;
    zones[1].rules.decay = 1.f;
    zones[1].rules.sustainDb = 80.f;
    v.startFrame = 0;
    ctx.renderedFrames = 8820;
    ASSERT_TRUE(prepareVoice(v, 0.5f, zones, 2, ctx, pitch, mod, job));
    EXPECT_FLOAT_EQ(job.run.a, 0.5f * 0.25f * 0.1f);
    zones[1].looped = true;
    ASSERT_TRUE(prepareVoice(v, 0.5f, zones, 2, ctx, pitch, mod, job));
    EXPECT_FLOAT_EQ(job.run.a, 0.5f * 0.25f * std::sqrt(0.1f));
    zones[1].looped = false;
    zones[1].rules.hasEnvelope = false;
    // A zone without a curve keeps velocity / 127.
    zones[1].velocityGain = nullptr;
    ASSERT_TRUE(prepareVoice(v, 0.5f, zones, 2, ctx, pitch, mod, job));
    EXPECT_EQ(job.run.a, 64 * (1.f / 127.f) * 0.5f);
}

}  // namespace
