/*
 * Opens, classifies and reads files, accepting only regular ones. Reads go through the same
 * checked open, so the type is tested on the handle that is then read, not on the name. The handle
 * belongs to the caller once returned; the helpers here close it themselves.
 */
#include "core/base/FileRead.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ivorel {

std::FILE* openRegularFile(const std::string& path) {
#ifdef _WIN32
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(f);
        return nullptr;
    }
    return f;
#else
    // Non-blocking open: a FIFO without a writer would otherwise hold the
    // caller until someone opens the other end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Regular files never block; clear the flag so reads behave as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    // A failed fdopen leaves the descriptor with us; after a successful one, fclose closes it.
    if (!f) ::close(fd);
    return f;
#endif
}

PathKind pathKind(const std::string& path) {
#ifdef _WIN32
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return errno == ENOENT ? PathKind::Missing : PathKind::Other;
    return (st.st_mode & _S_IFMT) == _S_IFREG ? PathKind::RegularFile : PathKind::Other;
#else
    struct stat st;
    // Only ENOENT counts as missing. Other failures, such as a denied folder, give Other, so a
    // caller does not take the name for free.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? PathKind::Missing : PathKind::Other;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
#endif
}

bool isRegularFile(const std::string& path) {
    std::FILE* f = openRegularFile(path);
    if (!f) return false;
    std::fclose(f);
    return true;
}

namespace {
// Appends chunks until the limit or the end of the file: a limit of 20000 asks for 16384, then
// 3616 bytes. A longer file is cut at the limit and still succeeds, so callers cannot tell it was
// longer.
template <class Buffer>
bool readInto(const std::string& path, std::size_t limit, Buffer& out) {
    out.clear();
    std::FILE* f = openRegularFile(path);
    if (!f) return false;
    char chunk[16384];
    bool failed = false;
    while (out.size() < limit) {
        const std::size_t want = std::min(sizeof chunk, limit - out.size());
        const std::size_t got = std::fread(chunk, 1, want, f);
        out.insert(out.end(), chunk, chunk + got);
        // A short count means end of file or an error; only ferror tells them apart.
        if (got < want) {
            failed = std::ferror(f) != 0;
            break;
        }
    }
    std::fclose(f);
    // Drops the part already read, so a failure never leaves partial data.
    if (failed) out.clear();
    return !failed;
}
}  // namespace

bool readRegularFile(const std::string& path, std::size_t limit, std::vector<uint8_t>& out) {
    return readInto(path, limit, out);
}

bool readRegularFile(const std::string& path, std::size_t limit, std::string& out) {
    return readInto(path, limit, out);
}

}  // namespace ivorel
