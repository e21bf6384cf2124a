/*
 * Checks how SoundEngine starts, layers, steals, releases and removes voices, reading the voice
 * table back after each step. The fixture writes sample sets to a temporary folder and loads them.
 * Tests then set parameters in the shared ctx, send notes and call run.slice, which renders and
 * moves ctx.renderedFrames on. New voices go to the end of the table, so a lower index means an
 * older voice. A released, stolen or stopped voice still counts until a slice has finished it,
 * which is why many tests check voiceCount both before and after a slice.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Envelope.h"
#include "tests/engine/EngineFixture.h"

using namespace ivorel;
using enginetest::Record;

namespace {

// One looped zone over every key and velocity, unless a test loads its own.
class Voices : public ::testing::Test {
protected:
    // Ten whole cycles fill the 4410 samples, 441 each, so the end of the wave meets its start
    // without a jump. The same wave goes out under two names so that zones can refer to different
    // files.
    void SetUp() override {
        std::vector<int16_t> sine(4410);
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 10 * i / 4410.0));
        folder.writeRaw("a", sine);
        folder.writeRaw("b", sine);
        Record r;
        r.loop1 = 1;
        loadRecords({r});
    }
    // Replaces the loaded set with one made of these records. A voice's zone is the position of
    // its record in this list, which the range tests rely on.
    void loadRecords(const std::vector<Record>& records) {
        enginetest::writeSets(folder, {{"Set" + std::to_string(setNumber), enginetest::descriptorText(records)}});
        engine.loadSampleSetList(folder.root);
        engine.loadSampleSet(-1);  // force a fresh read of set 0
        engine.loadSampleSet(0);
        ++setNumber;
    }
    std::vector<int> keys() const {
        std::vector<int> k;
        for (uint32_t i = 0; i < engine.voiceCount(); ++i) k.push_back(engine.voice(i).key);
        return k;
    }

    enginetest::TempFolder folder;
    SoundEngine engine;
    SliceContext ctx = enginetest::makeContext();
    // Must stay below engine and ctx: members are initialised in declaration order, and this one
    // is built from both.
    enginetest::SliceRunner run{engine, ctx};
    int setNumber = 0;
};

// The stored key is the MIDI note plus 12, so note 60 becomes 72. The start frame is the frames
// rendered so far plus the note's offset within the slice: 1000 + 17 = 1017.
TEST_F(Voices, NoteOnFillsTheVoiceRecord) {
    ctx.renderedFrames = 1000;
    engine.noteOn(60, 64, 17, ctx);
    ASSERT_EQ(engine.voiceCount(), 1u);
    const Voice& v = engine.voice(0);
    EXPECT_TRUE(v.held);
    EXPECT_FALSE(v.releasing || v.kill || v.pedalHeld || v.releasedUnderPedal);
    EXPECT_EQ(v.key, 72);
    EXPECT_EQ(v.velocity, 64 * (1.f / 127.f));
    EXPECT_EQ(v.startFrame, 1017u);
    EXPECT_EQ(v.zone, 0u);
    EXPECT_EQ(v.frameCounter, 0u);
    EXPECT_EQ(v.lastIncrement, 0.f);
    EXPECT_EQ(v.s1, 0.5f);
    EXPECT_EQ(v.s4, 0.5f);
}

// Scaling by a single-precision 1/127 leaves some velocities just under their whole number, so 1,
// 64 and 119 land one index lower while 11 and 127 keep theirs. Values out of range are clamped,
// and NaN gives 0.
TEST_F(Voices, VelocityIndexFollowsSinglePrecision) {
    const std::pair<int, uint32_t> cases[] = {{0, 0}, {1, 0}, {11, 11}, {64, 63}, {119, 118}, {127, 127}};
    for (auto [vel, index] : cases) EXPECT_EQ(velocityIndex(vel * (1.f / 127.f)), index) << vel;
    EXPECT_EQ(velocityIndex(2.f), 127u);
    EXPECT_EQ(velocityIndex(-1.f), 0u);
    EXPECT_EQ(velocityIndex(NAN), 0u);
}

// Key limits apply to the shifted key: note 59 is key 71 and matches "low", note 60 is key 72 and
// matches "high". The second note matches two zones and starts two voices in zone order, which
// makes four voices from three notes.
TEST_F(Voices, ZoneRangesChooseAndLayerVoices) {
    Record low, high, both;
    low.loop1 = high.loop1 = both.loop1 = 1;
    low.keyHigh = 71;  // notes up to 59
    high.keyLow = 72;  // notes from 60
    both.velLow = 63;  // velocity 64 gives index 63
    both.file1 = "b";
    loadRecords({low, high, both});
    engine.setMaxVoices(100);
    engine.noteOn(59, 10, 0, ctx);
    engine.noteOn(60, 64, 0, ctx);
    engine.noteOn(60, 62, 0, ctx);  // index 62: outside "both"
    ASSERT_EQ(engine.voiceCount(), 4u);
    EXPECT_EQ(engine.voice(0).zone, 0u);
    EXPECT_EQ(engine.voice(1).zone, 1u);
    EXPECT_EQ(engine.voice(2).zone, 2u);
    EXPECT_EQ(engine.voice(3).zone, 1u);
}

// The note is clamped to 0..127 before 12 is added, and the sum is capped at 127. So -40 gives 0 +
// 12 = 12, while 115, 127 and 500 all end at 127.
TEST_F(Voices, KeysAreCappedAndBadMidiIsClamped) {
    engine.setMaxVoices(100);
    engine.noteOn(115, 100, 0, ctx);
    engine.noteOn(127, 100, 0, ctx);
    engine.noteOn(500, 100, 0, ctx);
    engine.noteOn(-40, 100, 0, ctx);
    engine.noteOn(60, 1000, 0, ctx);
    engine.noteOn(61, -5, 0, ctx);
    EXPECT_EQ(keys(), (std::vector<int>{127, 127, 127, 12, 72, 73}));
    EXPECT_EQ(engine.voice(4).velocity, 1.f);
    EXPECT_EQ(engine.voice(5).velocity, 0.f);
    engine.noteOff(116, ctx);  // shares key 127 with notes 115 and above
    EXPECT_TRUE(engine.voice(0).releasing && engine.voice(1).releasing && engine.voice(2).releasing);
    EXPECT_TRUE(engine.voice(3).held);
    // Note offs are clamped in the same way: -1 becomes note 0, key 12, and so finds the voice
    // started by note -40.
    engine.noteOff(-1, ctx);
    EXPECT_TRUE(engine.voice(3).releasing);
}

TEST_F(Voices, ThirteenthNoteStealsTheOldest) {
    ctx.v[kAttack] = 0.5f;  // 0.6 s attack: levels still rising
    ctx.v[kRelease] = 0.5f;
    for (int n = 0; n < 12; ++n) {
        engine.noteOn(40 + n, 100, 0, ctx);
        run.slice(440);
    }
    // Both levels are read before the stealing note, since the stolen voice must fade from where
    // it stood and not from full level.
    const float levelBefore = engine.ampEnvelope(0, ctx);
    const float cutoffBefore = engine.filterEnvelope(0, ctx);
    engine.noteOff(41, ctx);  // slot 1 already releasing: stolen all the same when it is the oldest
    engine.noteOn(52, 100, 0, ctx);
    // Stealing only marks the victim, so the table briefly holds one voice more than the limit of
    // twelve.
    ASSERT_EQ(engine.voiceCount(), 13u);
    const Voice& v = engine.voice(0);
    EXPECT_TRUE(v.kill && v.releasing && !v.held);
    EXPECT_EQ(v.releaseLevel, levelBefore);
    EXPECT_EQ(v.releaseCutoff, cutoffBefore);
    EXPECT_EQ(v.releaseFrame, ctx.renderedFrames);
    EXPECT_FALSE(engine.voice(1).kill);
    run.slice(440);  // the stolen voice fades within this slice and goes
    // Slot 1, released a moment ago, is far from the end of its 0.5 s release and moves down to
    // slot 0. Its key is 41 + 12 = 53.
    ASSERT_EQ(engine.voiceCount(), 12u);
    EXPECT_EQ(engine.voice(0).key, 41 + 12);
    EXPECT_EQ(engine.voice(11).key, 52 + 12);
}

// The limit counts voices, not notes, so a single note with three layers steals its own first
// layer. A note off that arrives before the next slice clears the kill mark and gives that layer
// the ordinary release.
TEST_F(Voices, StealingTakesNewVoicesWhenOlderOnesAreTooFew) {
    Record r;
    r.layers = 3;
    loadRecords({r});
    engine.setMaxVoices(2);
    engine.noteOn(60, 100, 0, ctx);  // three layers, limit two
    ASSERT_EQ(engine.voiceCount(), 3u);
    EXPECT_TRUE(engine.voice(0).kill);
    EXPECT_FALSE(engine.voice(1).kill);
    engine.noteOff(60, ctx);  // released before its last slice: a normal release
    EXPECT_FALSE(engine.voice(0).kill);
    EXPECT_TRUE(engine.voice(0).releasing);
}

TEST_F(Voices, FullTableDropsNewVoices) {
    engine.setMaxVoices(5000);
    for (int i = 0; i < 1100; ++i) engine.noteOn(i % 128, 100, 0, ctx);
    EXPECT_EQ(engine.voiceCount(), static_cast<uint32_t>(kVoiceSlots));
    // Slot 1023 must still hold the note from i = 1023: note 127, key 127. Had later notes
    // overwritten the last slot, i = 1099 would have left note 75, key 87.
    EXPECT_EQ(engine.voice(1023).key, std::min(1023 % 128 + 12, 127));
    run.slice(64);
    EXPECT_EQ(engine.voiceCount(), static_cast<uint32_t>(kVoiceSlots));
}

TEST_F(Voices, NoteOffCapturesTheLevelReached) {
    ctx.v[kAttack] = 0.5f;  // 0.6 s
    ctx.v[kRelease] = 0.5f;
    engine.noteOn(60, 100, 0, ctx);
    ctx.renderedFrames = 13230;  // 0.3 s: half way up
    engine.noteOff(60, ctx);
    const Voice& v = engine.voice(0);
    EXPECT_NEAR(v.releaseLevel, 0.5f, 1e-4);
    EXPECT_EQ(v.releaseFrame, 13230u);
    ctx.renderedFrames += 11025;  // a quarter into the 0.507 s release; released again
    // No slice is rendered in this test; moving renderedFrames is enough, because the envelope
    // level is worked out from the frame position. The second note off starts a new release from
    // the level reached, not from the earlier 0.5.
    const float now = engine.ampEnvelope(0, ctx);
    engine.noteOff(60, ctx);
    EXPECT_EQ(v.releaseLevel, now);
    EXPECT_LT(now, 0.5f);
}

// Under the pedal a note off only sets releasedUnderPedal and leaves the voice held. Pedal up
// releases the voices so marked and clears both pedal flags on the others too.
TEST_F(Voices, PedalHoldsReleasedKeys) {
    engine.noteOn(60, 100, 0, ctx);
    engine.markPedalNoteOn(60);
    EXPECT_TRUE(engine.voice(0).pedalHeld);
    engine.markPedalNoteOff(60);
    EXPECT_TRUE(engine.voice(0).held);
    EXPECT_TRUE(engine.voice(0).releasedUnderPedal);
    engine.noteOn(62, 100, 0, ctx);  // still held after pedal up: key down
    engine.markPedalNoteOn(62);
    engine.markPedalNoteOff(99);  // no voice with that key: nothing
    engine.pedalUpRelease(ctx);
    EXPECT_TRUE(engine.voice(0).releasing);
    EXPECT_TRUE(engine.voice(1).held);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(engine.voice(i).pedalHeld || engine.voice(i).releasedUnderPedal);
}

TEST_F(Voices, RepeatedKeyUnderPedalMarksTheFirstAndReleasesBoth) {
    engine.noteOn(60, 100, 0, ctx);
    engine.markPedalNoteOn(60);
    engine.noteOn(60, 100, 0, ctx);
    engine.markPedalNoteOn(60);
    engine.markPedalNoteOff(60);
    EXPECT_TRUE(engine.voice(0).releasedUnderPedal);
    EXPECT_FALSE(engine.voice(1).pedalHeld);
    // Voice 1 carries no pedal mark, yet it has the same key as voice 0 and must be released with
    // it, or it would sound on.
    engine.pedalUpRelease(ctx);
    EXPECT_TRUE(engine.voice(0).releasing);
    EXPECT_TRUE(engine.voice(1).releasing);
}

// Stopped voices get kill without releasing, and their key is cleared, so the later note off for
// key 72 matches none. They stay in the table until the next slice, which removes them without any
// sound.
TEST_F(Voices, StopAllVoicesSilencesAtOnce) {
    for (int n = 0; n < 5; ++n) engine.noteOn(60 + n, 100, 0, ctx);
    run.slice(440);
    engine.stopAllVoices();
    EXPECT_EQ(engine.voiceCount(), 5u);
    for (int i = 0; i < 5; ++i) {
        const Voice& v = engine.voice(i);
        EXPECT_TRUE(v.kill && !v.held && !v.releasing && v.key == 0 && v.velocity == 0.f);
    }
    engine.noteOff(60, ctx);  // finds nothing
    run.slice(440);
    EXPECT_EQ(engine.voiceCount(), 0u);
    EXPECT_EQ(run.peak(), 0.f);
}

TEST_F(Voices, ReleaseEndsInTheSliceReachingTheReleaseTime) {
    struct Case {
        float release, rate;
        int slice;
    };
    // Release 0 gives 0.05 s: 2205 frames at 44.1 kHz.
    const Case cases[] = {{0.f, 44100.f, 440}, {0.f, 48000.f, 479}, {0.5f, 44100.f, 440}, {0.f, 44100.f, 64}};
    for (const Case& c : cases) {
        // Marks the voice left from the previous case, and the one-frame slice removes it before
        // the rate and release change.
        engine.stopAllVoices();
        run.slice(1);
        ctx.sampleRate = c.rate;
        ctx.v[kRelease] = c.release;
        const uint32_t frames = static_cast<uint32_t>(static_cast<double>(c.rate) * releaseTime(c.release));
        if (c.release == 0.f && c.rate == 44100.f) {
            EXPECT_EQ(frames, 2205u);
        }
        engine.noteOn(60, 100, 0, ctx);
        run.slice(c.slice);
        engine.noteOff(60, ctx);
        const uint32_t off = ctx.renderedFrames;
        int slices = 0;
        // The slice limit ends the loop if a voice never finishes.
        while (engine.voiceCount() > 0 && slices < 100000) {
            run.slice(c.slice);
            ++slices;
        }
        // The last slice is the first whose end reaches the release end.
        const uint32_t lastStart = off + static_cast<uint32_t>((slices - 1) * c.slice);
        // With 2205 release frames and slices of 440, the sixth slice is the last: it starts at
        // 2200, before the end, and stops at 2640, past it.
        EXPECT_GE(lastStart + c.slice, off + frames) << c.release << " " << c.rate;
        EXPECT_LT(lastStart, off + frames) << c.release << " " << c.rate;
    }
}

// Removal closes the gaps without reordering, leaving notes 60, 62 and 64. Stealing depends on
// this, as it takes the oldest voice from the front.
TEST_F(Voices, FinishedVoicesLeaveAndOrderStays) {
    engine.setMaxVoices(100);
    for (int n : {60, 61, 62, 63, 64}) engine.noteOn(n, 100, 0, ctx);
    engine.noteOff(61, ctx);
    engine.noteOff(63, ctx);
    for (int i = 0; i < 6; ++i) run.slice(440);
    EXPECT_EQ(keys(), (std::vector<int>{72, 74, 76}));
}

// A new voice starts with s1 and s4 at 0.5, so the zeros come from the clearing and not from the
// start values.
TEST_F(Voices, FilterClearingZeroesEveryState) {
    engine.noteOn(60, 100, 0, ctx);
    run.slice(440);
    engine.clearVoiceFilters();
    const Voice& v = engine.voice(0);
    EXPECT_EQ(v.s1 + v.s2 + v.s3 + v.s4, 0.f);
}

}  // namespace
