#pragma once
// SFZ reader: the text format of <control>, <global>, <group> and <region>
// headers with opcode=value pairs. Parsing is separate from reading the
// sample files, so that the parser can be tested and fuzzed on text alone.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/import/AudioFile.h"
#include "tools/import/ImportZone.h"

namespace import {

using Opcodes = std::map<std::string, std::string>;

struct SfzRegion {
    Opcodes opcodes;     // control, global, master, group and region values merged, the innermost winning
    std::string origin;  // "file:line" of its <region> header, for messages
};

struct SfzParse {
    std::vector<SfzRegion> regions;
    std::vector<std::string> ignored;  // unknown opcodes and headers, each once
};

// Reads an included file (a path relative to the SFZ's folder); false, with
// the reason in `why` where there is one, when it cannot be read.
using IncludeReader = std::function<bool(const std::string& path, std::string& text, std::string& why)>;

// Parses SFZ text. Includes are read through `include` (none when it is
// empty); an include that names a file already being read, or nesting deeper
// than 16, is an error. Regions (4096), the text of all files together
// (32 MiB) and the length of a value (4096) are limited while parsing.
// Errors name the file and line ("piano.sfz:12: ...").
bool parseSfz(const std::string& text, const std::string& name, const IncludeReader& include, SfzParse& out,
              std::string& error);

// Reads one sample file (readAudioFile when none is given).
using SampleReader = std::function<bool(const std::string& path, SourceAudio& audio, FileLoop& loop, std::string& why)>;

// Turns the regions into zones, reading every sample relative to folder.
// Errors name the region's file and line.
bool sfzZones(const SfzParse& parsed, const std::string& folder, ImportResult& out, std::string& error,
              const SampleReader& readSample = nullptr);

}  // namespace import
