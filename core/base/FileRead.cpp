/*
 * Classifies paths by their stat mode and reads regular files into byte vectors or strings through
 * one shared template. Both readers open through RegularFile and stop at the caller's limit.
 */
#include "core/base/FileRead.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/base/RegularFile.h"

namespace ivorel {

PathKind pathKind(const std::string& path) {
#ifdef _WIN32
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return errno == ENOENT ? PathKind::Missing : PathKind::Other;
    return (st.st_mode & _S_IFMT) == _S_IFREG ? PathKind::RegularFile : PathKind::Other;
#else
    struct stat st;
    // A dangling link also counts as Missing, since stat follows links; failures such as denied
    // access give Other.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? PathKind::Missing : PathKind::Other;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
#endif
}

bool isRegularFile(const std::string& path) {
    RegularFile f;
    return f.open(path.c_str());
}

namespace {
template <class Buffer>
bool readInto(const std::string& path, std::size_t limit, Buffer& out) {
    out.clear();
    RegularFile f;
    if (!f.open(path.c_str())) return false;
    char chunk[16384];
    while (out.size() < limit) {
        // With a limit of 20000 the requests are 16384, then 3616 bytes; a short count ends the
        // loop, and failed() then separates error from end of file.
        const std::size_t want = std::min(sizeof chunk, limit - out.size());
        const std::size_t got = f.read(chunk, want);
        out.insert(out.end(), chunk, chunk + got);
        if (got < want) break;
    }
    if (f.failed()) out.clear();
    return !f.failed();
}
}  // namespace

bool readRegularFile(const std::string& path, std::size_t limit, std::vector<uint8_t>& out) {
    return readInto(path, limit, out);
}

bool readRegularFile(const std::string& path, std::size_t limit, std::string& out) {
    return readInto(path, limit, out);
}

}  // namespace ivorel
