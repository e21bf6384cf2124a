#pragma once
// Reading files that may not be files: every reader of the instrument opens
// its input through these or through RegularFile (core/base/RegularFile.h),
// which they are built on, so a folder, a FIFO or a device in place of a
// data file is refused at once instead of blocking or failing half way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ivorel {

// What a path names now (links followed), for writers that replace files.
enum class PathKind { Missing, RegularFile, Other };
PathKind pathKind(const std::string& path);

// True when `path` opens as a regular file (RegularFile::open).
bool isRegularFile(const std::string& path);

// Reads at most `limit` bytes from the start of a regular file. False (and
// `out` empty) when the path is not a regular file or cannot be opened, or
// when reading fails.
bool readRegularFile(const std::string& path, std::size_t limit, std::vector<uint8_t>& out);
bool readRegularFile(const std::string& path, std::size_t limit, std::string& out);

}  // namespace ivorel
