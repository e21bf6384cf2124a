/*
 * Opens and reads input files, turning a failure into a one-line message that names the path.
 * InputFile does the opening for both users here: readWhole copies a whole file into the caller's
 * buffer under a size limit, while Sf2Image keeps a zeroed buffer as large as the file and fills
 * parts of it. Sf2Image::open has to succeed before readRange, since it sets up the buffer, size
 * and path that readAt works with. readAt stores bytes at their file offset, so positions found in
 * chunk headers index the buffer directly.
 */
#include "tools/import/InputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/FileRead.h"
#include "core/base/RegularFile.h"

namespace import {

bool InputFile::open(const std::string& path, std::string& error) {
    if (!file_.open(path.c_str())) {
        // Saved first, because pathKind may make system calls of its own that overwrite errno.
        const int e = errno;
        switch (ivorel::pathKind(path)) {
            case ivorel::PathKind::Missing: error = "cannot find " + path; break;
            case ivorel::PathKind::Other: error = path + " is not a regular file"; break;
            case ivorel::PathKind::RegularFile: error = "cannot read " + path + ": " + std::strerror(e); break;
        }
        return false;
    }
    return true;
}

namespace {
constexpr int kMaxChunkReads = 256;  // chunk headers read one by one in an SF2 file

template <class Buffer>
bool readWhole(const std::string& path, std::size_t maxBytes, Buffer& out, std::string& error) {
    out.clear();
    InputFile f;
    if (!f.open(path, error)) return false;
    auto tooLarge = [&] {
        out.clear();
        error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    };
    if (f.size() > maxBytes) return tooLarge();
    // Straight into the buffer, sized from the file (a file that shrank
    // meanwhile ends the read early; one that grew is read on).
    out.resize(static_cast<std::size_t>(f.size()));
    std::size_t have = f.file().read(out.data(), out.size());
    out.resize(have);
    if (have == static_cast<std::size_t>(f.size())) {
        char chunk[1 << 16];
        // One byte past the limit tells a file that grew while it was read.
        while (out.size() <= maxBytes) {
            // With a limit of 10 and 10 bytes already held, want is 1: getting that byte makes 11
            // and the size check below refuses the file, getting none ends the loop.
            const std::size_t want = std::min(sizeof chunk, maxBytes + 1 - out.size());
            const std::size_t got = f.file().read(chunk, want);
            out.insert(out.end(), chunk, chunk + got);
            if (got < want) break;
        }
    }
    // A short read looks the same at the end of the file and on an error, so the file is asked
    // before the bytes are accepted.
    if (f.file().failed()) {
        out.clear();
        error = "cannot read " + path + ": read error";
        return false;
    }
    if (out.size() > maxBytes) return tooLarge();
    return true;
}
}  // namespace

bool readInputFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& out, std::string& error) {
    return readWhole(path, maxBytes, out, error);
}

bool readInputFile(const std::string& path, std::size_t maxBytes, std::string& out, std::string& error) {
    return readWhole(path, maxBytes, out, error);
}

bool Sf2Image::readAt(uint64_t offset, uint64_t bytes, std::string& error) {
    // The clamp lets open ask for 12 bytes near the end of the file: with 8 left, 8 are read and
    // the buffer is not overrun.
    bytes = offset >= size_ ? 0 : std::min<uint64_t>(bytes, size_ - offset);  // what the file holds
    while (bytes > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(bytes, 1u << 30));
        const ssize_t got = ::pread(file_.descriptor(), data_.get() + offset, want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes before the clamped range is complete means the file is now shorter than when
        // it was opened.
        if (got <= 0) {
            error = "cannot read " + path_ +
                    (got < 0 ? ": " + std::string(std::strerror(errno))
                             : std::string(" (it was cut short while being read)"));
            return false;
        }
        offset += static_cast<uint64_t>(got);
        bytes -= static_cast<uint64_t>(got);
    }
    return true;
}

bool Sf2Image::open(const std::string& path, std::string& error) {
    path_ = path;
    data_.reset();
    size_ = 0;
    if (!file_.open(path, error)) return false;
    // A RIFF length field has 32 bits and leaves out the 8 bytes of its own header, which gives
    // this bound.
    if (file_.size() > (uint64_t(1) << 32) + 8) {
        error = path + " is larger than a SoundFont file can be (4 GiB)";
        return false;
    }
    size_ = static_cast<std::size_t>(file_.size());
    // At least one byte is requested, because calloc may return null for zero and an empty file
    // would then be reported as out of memory.
    data_.reset(static_cast<uint8_t*>(std::calloc(std::max<std::size_t>(size_, 1), 1)));
    if (!data_) {
        error = "not enough memory for " + path;
        return false;
    }
    auto u32 = [&](uint64_t at) {
        const uint8_t* p = data_.get() + at;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    };
    if (!readAt(0, 12, error)) return false;
    if (size_ < 12 || std::memcmp(data_.get(), "RIFF", 4) != 0 || std::memcmp(data_.get() + 8, "sfbk", 4) != 0)
        return true;  // not a SoundFont: the parser says so
    // The top-level chunks whole, the "sdta" list's sub-chunks without their
    // sample data; every length is held to the file.
    const uint64_t end = std::min<uint64_t>(size_, 8 + static_cast<uint64_t>(u32(4)));
    // A file of many small chunks is read whole instead, in one go.
    int headers = 0;
    auto readWholeFile = [&] { return readAt(0, size_, error); };
    for (uint64_t pos = 12; pos + 8 <= end;) {
        // Headers at both levels share one count; the 257th ends the walk and the file is read
        // again from offset 0, sample data included.
        if (++headers > kMaxChunkReads) return readWholeFile();
        if (!readAt(pos, 12, error)) return false;
        const uint64_t len = u32(pos + 4);
        const uint64_t chunkEnd = std::min(end, pos + 8 + len);
        if (std::memcmp(data_.get() + pos, "LIST", 4) == 0 && len >= 4 && pos + 12 <= end &&
            std::memcmp(data_.get() + pos + 8, "sdta", 4) == 0) {
            // Only the sub-chunk headers: the sample data is read by range.
            for (uint64_t sub = pos + 12; sub + 8 <= chunkEnd;) {
                if (++headers > kMaxChunkReads) return readWholeFile();
                if (!readAt(sub, 8, error)) return false;
                const uint64_t subLen = u32(sub + 4);
                sub += 8 + subLen + (subLen & 1);
            }
        } else if (!readAt(pos + 8, chunkEnd - std::min(chunkEnd, pos + 8), error)) {
            return false;
        }
        // Chunks are padded to an even length: one at 12 with 5 bytes of data is followed by one
        // at 12 + 8 + 5 + 1 = 26. pos grows by at least 8, so the loop ends even on zero lengths.
        pos += 8 + len + (len & 1);
    }
    return true;
}

bool Sf2Image::readRange(uint64_t offset, uint64_t bytes, std::string& error) {
    // Compared by subtraction, since offset + bytes could wrap around and pass the test.
    if (offset > size_ || bytes > size_ - offset) {
        error = "cannot read " + path_ + ": bytes " + std::to_string(offset) + ".." + std::to_string(offset + bytes) +
                " lie past its end (" + std::to_string(size_) + " bytes)";
        return false;
    }
    ivorel::populateForWrite(data_.get() + offset, static_cast<std::size_t>(bytes));
    return readAt(offset, bytes, error);
}

}  // namespace import
