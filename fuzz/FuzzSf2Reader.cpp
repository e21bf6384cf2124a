// libFuzzer target: arbitrary bytes as a SoundFont 2 file, through the
// structure check, the preset list and the zones of every preset.
#include <cstddef>
#include <cstdint>

#include "tools/import/Sf2Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    import::Sf2File f;
    std::string error;
    if (!f.parse(data, size, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    // Every range of sample data an import asks for lies inside the file.
    f.setRangeReader([size](uint64_t offset, uint64_t bytes, std::string&) {
        if (offset > size || bytes > size - offset || bytes == 0) __builtin_trap();
        return true;
    });
    int tried = 0;
    for (const import::Sf2PresetInfo& p : f.presets()) {
        if (++tried > 8) break;
        import::ImportResult r;
        if (!f.presetZones(p.bank, p.program, r, error)) continue;
        for (const import::SourceZone& z : r.zones) {
            if (!z.audio || z.audio->frames.empty() || z.audio->frames.size() > size) __builtin_trap();
            if (z.loop && (z.loopEnd > z.audio->frames.size() || z.loopStart >= z.loopEnd)) __builtin_trap();
            if (z.keyLow < 0 || z.keyHigh > 127 || z.keyLow > z.keyHigh) __builtin_trap();
        }
    }
    return 0;
}
