/*
 * Builds small Standard MIDI Files in memory and checks what parseMidi makes of them. Byte
 * sequences come from the smf helpers or are spelled out by hand where the file has to be broken.
 * Inputs that must parse mostly go through parseOk and are then compared message by message, with
 * times in seconds. Inputs that must be refused call parseMidi directly and also need a non-empty
 * error text. The tests share no state, so they can run in any order.
 */
#include "tools/render/MidiFile.h"

#include <gtest/gtest.h>

#include "tests/tools/SmfWriter.h"

using render::MidiSong;
using render::parseMidi;
using smf::Bytes;
using smf::TrackBody;

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// parse the song is still returned, so callers check messages.size() with ASSERT before they index
// into it.
MidiSong parseOk(const Bytes& b) {
    MidiSong song;
    std::string error;
    EXPECT_TRUE(parseMidi(b, song, error)) << error;
    return song;
}

}  // namespace

TEST(MidiFile, Format0RunningStatusAndTempoChange) {
    // 480 ticks per quarter; 120 bpm for one quarter, then 60 bpm.
    TrackBody t;
    t.tempo(0, 500000)
        .ev(0, {0x90, 60, 100})
        .ev(0, {64, 90})   // running status: another note-on
        .ev(480, {60, 0})  // running status: note-on velocity 0 at 0.5 s
        .tempo(0, 1000000)
        .ev(480, {0x80, 64, 0})       // one quarter at 60 bpm later: 1.5 s
        .ev(240, {0xE0, 0x00, 0x40})  // pitch bend at 2.0 s
        .ev(0, {0xC0, 5})             // program change: one data byte
        .ev(0, {0xD0, 33})            // channel pressure: one data byte
        .ev(0, {0xB0, 64, 127});
    MidiSong s = parseOk(smf::file(0, 480, {t}));
    // The two tempo events are not counted as messages; they only change the times of what
    // follows.
    ASSERT_EQ(s.messages.size(), 8u);
    // Worked from ticks: 480 at 500000 us per quarter gives 0.5 s, the next 480 at 1000000 us add
    // 1.0 s, and the last 240 add 0.5 s.
    const double times[] = {0.0, 0.0, 0.5, 1.5, 2.0, 2.0, 2.0, 2.0};
    const uint8_t status[] = {0x90, 0x90, 0x90, 0x80, 0xE0, 0xC0, 0xD0, 0xB0};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(s.messages[i].seconds, times[i], 1e-9) << i;
        EXPECT_EQ(s.messages[i].status, status[i]) << i;
    }
    EXPECT_EQ(s.messages[1].data1, 64);
    EXPECT_EQ(s.messages[1].data2, 90);
    // Reading a second data byte here would swallow the next delta time and shift everything after
    // it.
    EXPECT_EQ(s.messages[5].data1, 5);
    EXPECT_EQ(s.messages[6].data1, 33);
    EXPECT_NEAR(s.lengthSeconds, 2.0, 1e-9);
}

TEST(MidiFile, Format1MergesTracksAndAppliesTheTempoMapToAll) {
    TrackBody conductor;
    // Tick 960 is two quarters at 250000 us, so the tempo change falls at 0.5 s, exactly where
    // track a has its first note.
    conductor.ev(0, {0xFF, 0x03, 4, 'S', 'o', 'n', 'g'}).tempo(0, 250000).tempo(960, 500000);  // 240 bpm, then 120
    TrackBody a, b;
    a.ev(960, {0x91, 50, 80}).ev(480, {0x81, 50, 0});                   // 0.5 s and 1.0 s
    b.ev(0, {0x92, 70, 80}).ev(1440, {0x82, 70, 0});                    // 0 s and 1.0 s (0.5 + 480 ticks at 120 bpm)
    b.ev(0, {0xF0, 3, 0x7E, 0x01, 0xF7}).ev(0, {0xF7, 2, 0x01, 0x02});  // system exclusive, skipped
    MidiSong s = parseOk(smf::file(1, 480, {conductor, a, b}));
    ASSERT_EQ(s.messages.size(), 4u);
    // The conductor track counts here although it adds nothing to messages.
    EXPECT_EQ(s.trackCount, 3);
    EXPECT_NEAR(s.messages[0].seconds, 0.0, 1e-9);
    EXPECT_EQ(s.messages[0].status, 0x92);
    EXPECT_NEAR(s.messages[1].seconds, 0.5, 1e-9);
    EXPECT_EQ(s.messages[1].status, 0x91);
    // Equal times keep track order: track 2's message before track 3's.
    EXPECT_NEAR(s.messages[2].seconds, 1.0, 1e-9);
    EXPECT_EQ(s.messages[2].status, 0x81);
    EXPECT_NEAR(s.messages[3].seconds, 1.0, 1e-9);
    EXPECT_EQ(s.messages[3].status, 0x82);
}

TEST(MidiFile, SmpteDivisionAndUnknownChunks) {
    // 25 frames per second, 40 ticks per frame: one tick is 1 ms.
    TrackBody t;
    t.ev(0, {0x90, 60, 1}).ev(250, {0x80, 60, 0});
    // The high byte 0xE7 is -25 as a signed byte and the low byte 0x28 is 40, so 25 * 40 = 1000
    // ticks per second and tick 250 is 0.25 s.
    Bytes f = smf::header(0, 1, 0xE728);
    // An unknown chunk with a three-byte body, placed before the track. The parser has to step
    // over it by its length, with no padding for the odd size, and not count it as the one
    // announced track.
    Bytes junk = {'X', 'Y', 'Z', 'W', 0, 0, 0, 3, 1, 2, 3};
    f.insert(f.end(), junk.begin(), junk.end());
    Bytes c = t.chunk();
    f.insert(f.end(), c.begin(), c.end());
    MidiSong s = parseOk(f);
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_NEAR(s.messages[1].seconds, 0.25, 1e-9);
}

TEST(MidiFile, RunningStatusSurvivesMetaEventsAndEndOfTrackStopsReading) {
    TrackBody t;
    // The last event has no status byte, so it has to reuse 0x90 from before the text event.
    t.ev(0, {0x90, 60, 100}).ev(0, {0xFF, 0x01, 1, 'x'}).ev(10, {62, 100});
    t.ev(0, {0xFF, 0x2F, 0x00}).ev(0, {0xFF});  // bytes after the end mark are not read
    MidiSong s = parseOk(smf::file(0, 96, {t}));
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages[1].data1, 62);
}

TEST(MidiFile, MalformedFilesAreRejectedWithAReason) {
    TrackBody good;
    good.ev(0, {0x90, 60, 100}).ev(96, {0x80, 60, 0});
    const Bytes valid = smf::file(0, 96, {good});
    // Wraps a raw body in one track chunk whose length field matches it, so a case fails for its
    // own defect and not for a wrong length. The announced track count is a separate argument and
    // may differ from the single chunk written.
    auto withTrack = [](int format, int tracks, int division, Bytes body) {
        Bytes f = smf::header(format, tracks, division);
        Bytes c = {'M', 'T', 'r', 'k'};
        smf::be(c, static_cast<uint32_t>(body.size()), 4);
        f.insert(f.end(), c.begin(), c.end());
        f.insert(f.end(), body.begin(), body.end());
        return f;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes longChunk = valid;
    // The header chunk takes 14 bytes and the track's tag four more, so bytes 18 to 21 hold the
    // big-endian length and 21 is its lowest byte.
    longChunk[21] += 10;  // track length beyond the end of the file
    const Case cases[] = {
        {"empty", {}},
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}},
        {"header cut short", Bytes(valid.begin(), valid.begin() + 12)},
        {"format 2", withTrack(2, 1, 96, {0x00, 0xFF, 0x2F, 0x00})},
        {"no tracks", smf::header(0, 0, 96)},
        {"zero division", withTrack(0, 1, 0, {0x00, 0xFF, 0x2F, 0x00})},
        {"track longer than the file", longChunk},
        {"fewer tracks than announced", withTrack(1, 2, 96, {0x00, 0xFF, 0x2F, 0x00})},
        {"data byte without status", withTrack(0, 1, 96, {0x00, 60, 100})},
        {"five-byte delta time", withTrack(0, 1, 96, {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})},
        {"truncated note", withTrack(0, 1, 96, {0x00, 0x90, 60})},
        {"status byte inside a message", withTrack(0, 1, 96, {0x00, 0x90, 60, 0x90})},
        {"meta longer than the track", withTrack(0, 1, 96, {0x00, 0xFF, 0x01, 0x20, 'a'})},
        {"sysex longer than the track", withTrack(0, 1, 96, {0x00, 0xF0, 0x20, 0x01})},
        {"tempo of two bytes", withTrack(0, 1, 96, {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})},
        {"tempo of zero", withTrack(0, 1, 96, {0x00, 0xFF, 0x51, 0x03, 0, 0, 0})},
        {"undefined status", withTrack(0, 1, 96, {0x00, 0xF4, 0x00})},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so an error text left by an earlier case cannot satisfy the check
        // below.
        MidiSong song;
        std::string error;
        EXPECT_FALSE(parseMidi(c.bytes, song, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(MidiFile, EveryTruncationIsHandledSafely) {
    // Cut a real file at every length and flip every byte: each result
    // either parses or is refused, never read out of bounds (sanitizer builds).
    std::vector<uint8_t> demo;
    {
        TrackBody c, t;
        c.tempo(0, 600000).ev(0, {0xFF, 0x58, 4, 4, 2, 24, 8});
        t.ev(0, {0xB0, 0, 1}).ev(0, {0xC0, 3}).ev(0, {0x90, 60, 90}).ev(0, {64, 80}).ev(200, {0x80, 60, 0});
        // 0x3FFF is the largest delta time that fits in two bytes, so one of the cuts falls
        // between them.
        t.ev(0, {0xF0, 2, 1, 0xF7}).ev(0x3FFF, {0x90, 64, 0});
        demo = smf::file(1, 192, {c, t});
    }
    for (size_t n = 0; n <= demo.size(); ++n) {
        MidiSong s;
        std::string e;
        // Copying the first n bytes into their own vector lets a sanitizer notice a read past the
        // cut, which would go unseen inside the full buffer.
        const bool ok = parseMidi(Bytes(demo.begin(), demo.begin() + n), s, e);
        if (n == demo.size()) {
            EXPECT_TRUE(ok) << e;
        } else {
            // Every shorter prefix must fail: it lacks part of the header, one of the two
            // announced tracks, or the end of a track whose length field promises more.
            EXPECT_FALSE(ok) << "a file cut to " << n << " bytes was accepted";
        }
        if (!ok) {
            EXPECT_FALSE(e.empty()) << n;
        }
    }
    for (size_t i = 0; i < demo.size(); ++i) {
        // Two values with the top bit clear and two with it set, so data bytes turn into status
        // bytes and lengths or delta times grow or end early. Some results are still valid files,
        // so success itself is not checked.
        for (uint8_t x : {0x00, 0x7F, 0x80, 0xFF}) {
            Bytes b = demo;
            b[i] = x;
            MidiSong s;
            std::string e;
            if (!parseMidi(b, s, e)) {
                EXPECT_FALSE(e.empty());
            }
            // Runs after a refusal too, so any messages a failed parse leaves in the song must
            // also have times that are not negative.
            for (const auto& m : s.messages) EXPECT_GE(m.seconds, 0.0);
        }
    }
}
