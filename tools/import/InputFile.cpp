#include "tools/import/InputFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/FileRead.h"

namespace import {

InputFile::~InputFile() {
    if (file_) std::fclose(file_);
}

bool InputFile::open(const std::string& path, std::string& error) {
    if (file_) std::fclose(file_);
    file_ = ivorel::openRegularFile(path);
    size_ = 0;
    if (!file_) {
        const int e = errno;
        switch (ivorel::pathKind(path)) {
            case ivorel::PathKind::Missing: error = "cannot find " + path; break;
            case ivorel::PathKind::Other: error = path + " is not a regular file"; break;
            case ivorel::PathKind::RegularFile: error = "cannot read " + path + ": " + std::strerror(e); break;
        }
        return false;
    }
    struct stat st;
    if (::fstat(fileno(file_), &st) == 0 && st.st_size > 0) size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

int InputFile::descriptor() const { return file_ ? fileno(file_) : -1; }

namespace {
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
    out.reserve(static_cast<std::size_t>(f.size()));
    char chunk[1 << 16];
    // One byte past the limit tells a file that grew while it was read.
    while (out.size() <= maxBytes) {
        const std::size_t want = std::min(sizeof chunk, maxBytes + 1 - out.size());
        const std::size_t got = std::fread(chunk, 1, want, f.stream());
        out.insert(out.end(), chunk, chunk + got);
        if (got < want) break;
    }
    if (std::ferror(f.stream())) {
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

}  // namespace import
