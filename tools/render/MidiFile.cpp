/*
 * Turns the bytes of a Standard MIDI File into one time-ordered list of channel messages stamped
 * in seconds. The path variant reads the file under a size cap and hands its bytes to the parser,
 * which checks the header and then walks the chunks. Each track's events are collected with
 * absolute ticks, tempo changes going to a list of their own. Ticks become seconds only after
 * every track is read and both lists are sorted, because a tempo change in one track governs the
 * messages of the others.
 */
#include "tools/render/MidiFile.h"

#include <algorithm>
#include <cstdio>

#include "core/base/FileRead.h"

namespace render {
namespace {

// A channel message at its absolute tick. `order` comes from one counter running through all
// tracks, so no two entries compare equal when sorted and events on the same tick of a track keep
// their file order.
struct TimedMessage {
    uint64_t tick;
    int track;
    size_t order;
    MidiMessage message;
};

struct TempoChange {
    uint64_t tick;
    int track;
    size_t order;
    uint32_t microsPerQuarter;
};

// Big-endian read of n bytes, at most 4 for the result to fit. It checks no bounds, so callers
// make sure the bytes exist first.
uint32_t readBE(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Bounded reader over one track chunk.
class TrackReader {
public:
    TrackReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return pos_ >= size_; }
    size_t position() const { return pos_; }
    bool byte(uint8_t& b) {
        if (pos_ >= size_) return false;
        b = data_[pos_++];
        return true;
    }
    bool peek(uint8_t& b) const {
        if (pos_ >= size_) return false;
        b = data_[pos_];
        return true;
    }
    // Variable-length quantity: at most four bytes, seven bits each.
    bool vlq(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!byte(b)) return false;
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool skip(uint32_t n) {
        // Comparing with the remainder, rather than adding n to pos_, cannot overflow; pos_ never
        // exceeds size_, so the subtraction does not wrap.
        if (n > size_ - pos_) return false;
        pos_ += n;
        return true;
    }
    const uint8_t* here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Meant for channel statuses only; parseTrack has dealt with everything from 0xF0 up before it
// asks. Program change and channel pressure carry one data byte, the rest two.
int dataBytesFor(uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        default: return 2;
    }
}

std::string hexByte(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v & 0xFFu);
    return text;
}

// Appends one track's events to lists shared by all tracks, with ticks counted from the track's
// start. On failure it returns false with `error` set, and what was already appended stays in the
// lists.
bool parseTrack(const uint8_t* data, size_t size, int track, std::vector<TimedMessage>& out,
                std::vector<TempoChange>& tempos, uint64_t& endTick, size_t& order, std::string& error) {
    TrackReader r(data, size);
    uint64_t tick = 0;
    uint8_t running = 0;
    const std::string where = "track " + std::to_string(track + 1);
    while (!r.atEnd()) {
        uint32_t delta;
        if (!r.vlq(delta)) {
            error = "truncated or malformed delta time in " + where;
            return false;
        }
        tick += delta;
        uint8_t status;
        if (!r.peek(status)) {
            error = "truncated event in " + where;
            return false;
        }
        // The byte was only peeked at, so when its top bit is clear it remains unread as the first
        // data byte under the previous status. After 90 3C 40, the bytes 00 3E 40 are a delta of 0
        // and another 0x90 message.
        if (status & 0x80) {
            r.byte(status);
        } else {
            if (!running) {
                error = "data byte without a status byte in " + where + " at offset " + std::to_string(r.position());
                return false;
            }
            status = running;
        }
        if (status == 0xFF) {
            // Running status is kept across meta and system-exclusive events:
            // files in the wild rely on it, and a well-formed file never needs it cleared.
            uint8_t type;
            uint32_t len;
            // The order of the tests matters: `len` is set by vlq, and position() must be taken
            // after it. Once this passes, the payload lies wholly inside the chunk and the skip
            // below cannot fail.
            if (!r.byte(type) || !r.vlq(len) || len > size - r.position()) {
                error = "truncated meta event in " + where;
                return false;
            }
            const uint8_t* payload = r.here();
            r.skip(len);
            if (type == 0x51) {
                if (len != 3) {
                    error = "tempo event of " + std::to_string(len) + " bytes in " + where;
                    return false;
                }
                uint32_t us = readBE(payload, 3);
                if (us == 0) {
                    error = "tempo of zero in " + where;
                    return false;
                }
                tempos.push_back({tick, track, order++, us});
            } else if (type == 0x2F) {
                break;  // end of track: anything after it in the chunk is ignored
            }
            endTick = std::max(endTick, tick);
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t len;
            if (!r.vlq(len) || !r.skip(len)) {
                error = "truncated system-exclusive event in " + where;
                return false;
            }
            endTick = std::max(endTick, tick);
            continue;
        }
        if (status >= 0xF0) {
            error = "unexpected status byte " + hexByte(status) + " in " + where;
            return false;
        }
        // Only channel statuses get here, so running status can never repeat a meta or
        // system-exclusive event.
        running = status;
        MidiMessage m;
        m.status = status;
        const int n = dataBytesFor(status);
        uint8_t d = 0;
        for (int i = 0; i < n; ++i) {
            if (!r.byte(d)) {
                error = "truncated channel message in " + where;
                return false;
            }
            if (d & 0x80) {
                error = "status byte " + hexByte(d) + " where a data byte belongs in " + where;
                return false;
            }
            (i == 0 ? m.data1 : m.data2) = d;
        }
        out.push_back({tick, track, order++, m});
        endTick = std::max(endTick, tick);
    }
    return true;
}

}  // namespace

bool parseMidi(const std::vector<uint8_t>& bytes, MidiSong& song, std::string& error) {
    // Cleared before any check, so a failed parse leaves no messages from an earlier song.
    song = MidiSong{};
    const size_t size = bytes.size();
    const uint8_t* p = bytes.data();
    // 14 bytes are the 8-byte chunk head plus the three 16-bit fields read below.
    if (size < 14 || std::string(reinterpret_cast<const char*>(p), 4) != "MThd") {
        error = "not a Standard MIDI File (no MThd header)";
        return false;
    }
    const uint32_t headerLength = readBE(p + 4, 4);
    if (headerLength < 6 || headerLength > size - 8) {
        error = "malformed MIDI header";
        return false;
    }
    const int format = static_cast<int>(readBE(p + 8, 2));
    const int tracks = static_cast<int>(readBE(p + 10, 2));
    const uint16_t division = static_cast<uint16_t>(readBE(p + 12, 2));
    if (format > 1) {
        error = "MIDI file format " + std::to_string(format) + " is not supported (only 0 and 1)";
        return false;
    }
    if (tracks < 1) {
        error = "MIDI file has no tracks";
        return false;
    }
    double secondsPerTickSmpte = 0.0;
    if (division & 0x8000) {
        // With the top bit set, the high byte is the negated frame rate and the low byte the ticks
        // per frame. For 0xE728 that is 25 and 40, so a tick lasts 1 / 1000 s.
        const int fps = -static_cast<int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if (fps <= 0 || perFrame == 0) {
            error = "malformed SMPTE time division";
            return false;
        }
        secondsPerTickSmpte = 1.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
    } else if (division == 0) {
        error = "time division of zero ticks per quarter note";
        return false;
    }

    std::vector<TimedMessage> messages;
    std::vector<TempoChange> tempos;
    uint64_t endTick = 0;
    size_t order = 0;
    size_t pos = 8 + headerLength;
    int found = 0;
    while (found < tracks) {
        // `pos` never passes `size`, since the header and each chunk length are checked against
        // what remains, so this subtraction cannot wrap.
        if (size - pos < 8) {
            error =
                "truncated file: " + std::to_string(tracks) + " tracks announced, " + std::to_string(found) + " found";
            return false;
        }
        const std::string id(reinterpret_cast<const char*>(p + pos), 4);
        const uint32_t length = readBE(p + pos + 4, 4);
        pos += 8;
        if (length > size - pos) {
            error = "truncated chunk \"" + id + "\" (" + std::to_string(length) + " bytes announced, " +
                    std::to_string(size - pos) + " present)";
            return false;
        }
        if (id == "MTrk") {
            if (!parseTrack(p + pos, length, found, messages, tempos, endTick, order, error)) return false;
            ++found;
        }
        pos += length;  // unknown chunks are skipped
    }

    auto byTime = [](const auto& a, const auto& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.track != b.track) return a.track < b.track;
        return a.order < b.order;
    };
    std::sort(messages.begin(), messages.end(), byTime);
    std::sort(tempos.begin(), tempos.end(), byTime);

    // Tick to seconds through the tempo map (500000 us per quarter until the first change).
    auto seconds = [&](uint64_t tick) {
        if (secondsPerTickSmpte > 0.0) return tick * secondsPerTickSmpte;
        double t = 0.0;
        uint64_t last = 0;
        double perTick = 0.5 / division;
        for (const TempoChange& c : tempos) {
            if (c.tick >= tick) break;
            t += (c.tick - last) * perTick;
            last = c.tick;
            perTick = c.microsPerQuarter * 1e-6 / division;
        }
        return t + (tick - last) * perTick;
    };

    song.format = format;
    song.trackCount = tracks;
    song.messages.reserve(messages.size());
    // Messages are sorted, so the tempo map can be walked once.
    size_t next = 0;
    double base = 0.0;
    uint64_t baseTick = 0;
    double perTick = secondsPerTickSmpte > 0.0 ? secondsPerTickSmpte : 0.5 / division;
    for (const TimedMessage& m : messages) {
        if (secondsPerTickSmpte == 0.0) {
            // Changes up to and including the message's tick are folded into `base`. At 480 ticks
            // per quarter with a change to 1000000 us at tick 480, a message at tick 960 gets 0.5
            // + 480 * (1.0 / 480) = 1.5 s.
            while (next < tempos.size() && tempos[next].tick <= m.tick) {
                base += (tempos[next].tick - baseTick) * perTick;
                baseTick = tempos[next].tick;
                perTick = tempos[next].microsPerQuarter * 1e-6 / division;
                ++next;
            }
        }
        MidiMessage out = m.message;
        out.track = m.track;
        out.seconds = base + (m.tick - baseTick) * perTick;
        song.messages.push_back(out);
    }
    song.lengthSeconds = seconds(endTick);
    return true;
}

bool readMidiFile(const std::string& path, MidiSong& song, std::string& error) {
    if (ivorel::pathKind(path) == ivorel::PathKind::Other) {
        error = "MIDI file " + path + " is not a regular file";
        return false;
    }
    std::vector<uint8_t> bytes;
    // Asking for one byte over the limit lets the size test below tell an overlong file from one
    // of exactly the maximum size.
    if (!ivorel::readRegularFile(path, kMaxMidiFileBytes + 1, bytes)) {
        error = "cannot open MIDI file " + path;
        return false;
    }
    if (bytes.size() > kMaxMidiFileBytes) {
        error = "MIDI file " + path + " is longer than " + std::to_string(kMaxMidiFileBytes) + " bytes";
        return false;
    }
    if (!parseMidi(bytes, song, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace render
