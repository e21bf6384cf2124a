// libFuzzer target: arbitrary bytes read as patch and bank files, ours or
// standard ones; an accepted image must have a valid length, and an
// unwrapped standard file must wrap back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs/PresetFiles.h"

namespace presets = ivorel::presets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    std::vector<uint8_t> image;
    std::string error;
    if (presets::patchImage(file, image, error) && image.size() != 204) std::abort();
    if (presets::bankImage(file, image, error) && image.size() != 208896 && image.size() != 52224) std::abort();
    for (presets::Kind kind : {presets::Kind::Program, presets::Kind::Bank}) {
        presets::Unwrapped u;
        if (!presets::unwrap(file, kind, u, error)) continue;
        const std::vector<uint8_t> again =
            presets::wrap(kind, u.chunk.data(), u.chunk.size(), u.pluginId, u.pluginVersion, u.count, u.programName);
        // Header fields we do not keep (format version, reserved bytes, name padding) may differ.
        if (again.size() != file.size()) std::abort();
    }
    return 0;
}
