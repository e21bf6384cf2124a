// libFuzzer target: arbitrary bytes as a Standard MIDI File for the offline
// renderer's reader: it must answer with a song or an error, never hang or fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    render::MidiSong song;
    std::string error;
    render::parseMidi(bytes, song, error);
    return 0;
}
