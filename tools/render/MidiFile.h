#pragma once
// Standard MIDI File reader for the offline renderer: formats 0 and 1, all
// channels, running status, tempo changes. Channel messages are returned in
// playing order with their time in seconds; meta and system-exclusive events
// are read past and dropped (tempo changes are applied, not returned).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct MidiMessage {
    double seconds = 0.0;  // from the start of the song
    uint8_t status = 0;    // 0x80..0xEF
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    int track = 0;  // track chunk it came from, counted from 0
};

struct MidiSong {
    int format = 0;
    int trackCount = 0;
    std::vector<MidiMessage> messages;  // sorted by time, file order kept for equal times
    double lengthSeconds = 0.0;         // time of the last event, end-of-track marks included
};

// Parses an in-memory file. Returns false with a one-line reason in error
// for anything that is not a well-formed format 0 or 1 file.
bool parseMidi(const std::vector<uint8_t>& bytes, MidiSong& song, std::string& error);
// Reads a regular file of at most kMaxMidiFileBytes (folders, FIFOs and
// devices are refused) and parses it.
constexpr std::size_t kMaxMidiFileBytes = 64u << 20;
bool readMidiFile(const std::string& path, MidiSong& song, std::string& error);

}  // namespace render
