#pragma once
// The importer's inputs (SF2 and SFZ files, their includes, audio files) are
// read the way the instrument reads its own files: only regular files, opened
// without waiting, so a FIFO or a device named as an input is refused at once
// instead of hanging the import; and read, never mapped, so a file cut short
// while it is being imported gives a short read and a message, not a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/base/RegularFile.h"

namespace import {

// A regular file opened for reading (null when the path names anything
// else or cannot be opened; `error` then says why, naming the path).
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool open(const std::string& path, std::string& error);
    int descriptor() const { return file_.descriptor(); }
    uint64_t size() const { return file_.size(); }  // bytes when it was opened
    ivorel::RegularFile& file() { return file_; }

private:
    ivorel::RegularFile file_;
};

// Reads a whole regular file of at most maxBytes. False with a one-line
// reason naming the path (not a regular file, larger than the limit, read
// error); `out` is then empty.
bool readInputFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& out, std::string& error);
bool readInputFile(const std::string& path, std::size_t maxBytes, std::string& out, std::string& error);

// The image of an SF2 file for Sf2File: every chunk is read except the sample
// data, of which only the byte ranges asked for are read (the samples of the
// preset being imported), so listing the presets of a large file reads only
// its tables. What is not read stays zero, and the image has the file's
// size, so a file cut short shows as truncated. A file of more than 256
// chunks is read whole at once.
class Sf2Image {
public:
    bool open(const std::string& path, std::string& error);  // all but the sample data
    // Reads [offset, offset + bytes) of the file into the image: false with a
    // one-line reason when the range lies past the file's end as it was
    // opened, or the file has been cut short since or cannot be read.
    bool readRange(uint64_t offset, uint64_t bytes, std::string& error);
    const uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    bool readAt(uint64_t offset, uint64_t bytes, std::string& error);

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    InputFile file_;
    std::string path_;
    std::unique_ptr<uint8_t, Free> data_;  // zeroed pages that are not touched stay unallocated
    std::size_t size_ = 0;
};

}  // namespace import
