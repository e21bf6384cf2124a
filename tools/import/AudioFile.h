#pragma once
// Audio files (WAV, FLAC, AIFF and whatever else libsndfile reads), mixed to
// mono at their own rate, with the first sustain loop of the file if it has one.
#include <cstdint>
#include <string>

#include "tools/import/ImportZone.h"

namespace import {

struct FileLoop {
    bool present = false;
    uint64_t start = 0, end = 0;  // frames, end exclusive
    int rootKey = -1;             // the file's own root note, -1 when it has none
};

// With `right` given, a two-channel file is not mixed: out gets its left
// channel and *right its right one (left empty for any other file).
bool readAudioFile(const std::string& path, SourceAudio& out, FileLoop& loop, std::string& error,
                   SourceAudio* right = nullptr);

}  // namespace import
