#pragma once
// A folder of WAV, FLAC or AIFF files whose names end in a note name or
// number ("Flute_A4.wav", "Kick_36.flac"): one zone per file, the zones
// spread over the keys between neighbouring roots.
#include <string>

#include "tools/import/ImportZone.h"

namespace import {

// The root note at the end of a file name without its extension, -1 if none.
int noteAtEnd(const std::string& stem);

bool folderZones(const std::string& folder, ImportResult& out, std::string& error);

}  // namespace import
