// libFuzzer target: arbitrary text as an SFZ file whose includes all read
// the same text again (so that self-inclusion and deep nesting are reached).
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
    if (!import::parseSfz(text, "fuzz.sfz", include, parsed, error) && error.empty()) __builtin_trap();
    return 0;
}
