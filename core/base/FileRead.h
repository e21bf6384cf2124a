#pragma once
// Reading files that may not be files: every reader of the instrument opens
// its input through these, so a folder, a FIFO or a device in place of a
// data file is refused at once instead of blocking or failing half way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ivorel {

// Opens `path` for binary reading when it names a regular file (after
// following links). The open itself never waits for a writer, and the
// check is made on the opened file, so a name swapped for a FIFO between
// a check and the open cannot block. Null otherwise; close with fclose.
std::FILE* openRegularFile(const std::string& path);

// What a path names now (links followed), for writers that replace files.
enum class PathKind { Missing, RegularFile, Other };
PathKind pathKind(const std::string& path);

// True when `path` opens as a regular file.
bool isRegularFile(const std::string& path);

// Reads at most `limit` bytes from the start of a regular file. False (and
// `out` empty) when the path is not a regular file or cannot be opened, or
// when reading fails.
bool readRegularFile(const std::string& path, std::size_t limit, std::vector<uint8_t>& out);
bool readRegularFile(const std::string& path, std::size_t limit, std::string& out);

}  // namespace ivorel
