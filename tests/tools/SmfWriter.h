/*
 * Encodes MIDI events into track bodies and joins them into a file. Events are appended in playing
 * order, each with its delta from the one before; file then adds the header and wraps each body as
 * a chunk. Event bytes are not checked, so tests can use running status.
 */
#pragma once
// Builds small Standard MIDI Files byte by byte for the tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace smf {

using Bytes = std::vector<uint8_t>;

// Seven bits per byte, collected lowest first and emitted in reverse, with the top bit set on all
// but the last: 240 becomes 81 70.
inline void vlq(Bytes& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n) out.push_back(buf[--n]);
}

inline void be(Bytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes header(int format, int tracks, int division) {
    Bytes b = {'M', 'T', 'h', 'd'};
    be(b, 6, 4);
    be(b, format, 2);
    be(b, tracks, 2);
    be(b, division, 2);
    return b;
}

// Track body: a list of (delta, bytes) events; an end-of-track mark is appended.
struct TrackBody {
    Bytes body;
    TrackBody& ev(uint32_t delta, std::initializer_list<uint8_t> bytes) {
        vlq(body, delta);
        body.insert(body.end(), bytes);
        return *this;
    }
    TrackBody& tempo(uint32_t delta, uint32_t microsPerQuarter) {
        // Only 24 bits are stored: 500000 becomes 07 A1 20.
        return ev(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16),
                          static_cast<uint8_t>(microsPerQuarter >> 8), static_cast<uint8_t>(microsPerQuarter)});
    }
    Bytes chunk(bool endMark = true) const {
        Bytes b = body;
        if (endMark) b.insert(b.end(), {0x00, 0xFF, 0x2F, 0x00});
        Bytes c = {'M', 'T', 'r', 'k'};
        // The length includes the end mark, so it is taken after that is added.
        be(c, static_cast<uint32_t>(b.size()), 4);
        c.insert(c.end(), b.begin(), b.end());
        return c;
    }
};

inline Bytes file(int format, int division, std::initializer_list<TrackBody> tracks) {
    Bytes f = header(format, static_cast<int>(tracks.size()), division);
    for (const TrackBody& t : tracks) {
        Bytes c = t.chunk();
        f.insert(f.end(), c.begin(), c.end());
    }
    return f;
}

}  // namespace smf
