// libFuzzer target: arbitrary text as an SFZ file whose includes all read
// the same text again (so that self-inclusion and deep nesting are reached),
// then the zones built from its regions over small made-up samples whose
// length, loop and root depend on the sample's name.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/import/SfzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int includes = 0;
    import::IncludeReader include = [&](const std::string& path, std::string& out, std::string&) {
        if (++includes > 64) return false;
    out = path.size() % 2 ? text : std::string("<region> sample=x.wav\n");
    return true;
};
import::SfzParse parsed;
std::string error;
if (!import::parseSfz(text, "fuzz.sfz", include, parsed, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
}
import::SampleReader sample =
    [](const std::string& path, import::SourceAudio& audio, import::FileLoop& loop, std::string& why) {
        if (path.size() % 11 == 0) {
            why = "unreadable";
return false;
}
audio.rate = 8000.0 + 1000.0 * static_cast<double>(path.size() % 50);
audio.frames.assign(8 + path.size() % 200, 0.25f);
loop = import::FileLoop{};
loop.present = path.size() % 3 == 0;
loop.start = 1;
loop.end = audio.frames.size() - 1;
loop.rootKey = path.size() % 5 == 0 ? -1 : static_cast<int>(path.size() % 128);
return true;
}
;
import::ImportResult result;
if (!import::sfzZones(parsed, "fuzz", result, error, sample)) {
    if (error.empty()) __builtin_trap();
    return 0;
}
for (const import::SourceZone& z : result.zones) {
    if (!z.audio || z.audio->frames.empty()) __builtin_trap();
    if (z.keyLow < 0 || z.keyHigh > 127 || z.keyLow > z.keyHigh) __builtin_trap();
    if (z.velLow < 0 || z.velHigh > 127 || z.velLow > z.velHigh) __builtin_trap();
    if (z.rootKey < 0 || z.rootKey > 127) __builtin_trap();
    if (!std::isfinite(z.tune) || !std::isfinite(z.gain) || !std::isfinite(z.pan) || z.pan < -1 || z.pan > 1)
        __builtin_trap();
    if (z.loop && (z.loopStart >= z.loopEnd || z.loopEnd > z.audio->frames.size())) __builtin_trap();
}
return 0;
}
