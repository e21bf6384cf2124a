/*
 * Opens a path read-only, keeps the descriptor only when it refers to a regular file, and records
 * size and identity at that moment. Reads continue from the descriptor's current position, loop
 * until the request is filled or input stops, and add their bytes to one process-wide counter.
 * Opening begins by closing, so an object can be reused and a failed open leaves it closed.
 * Windows and POSIX each have their own version of these steps.
 */
#include "core/base/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ivorel {

namespace {
// Relaxed order is enough because the total publishes no other data; the atomic add alone keeps
// concurrent readers from losing counts.
std::atomic<uint64_t> gBytesRead{0};
void countRead(std::size_t bytes) { gBytesRead.fetch_add(bytes, std::memory_order_relaxed); }
}  // namespace

uint64_t bytesReadFromFiles() { return gBytesRead.load(std::memory_order_relaxed); }

#ifdef _WIN32

namespace {
// The volume, file index and times of an open file; unknown when the system
// gives no file index.
FileIdentity identityOf(int fd, uint64_t size) {
    // Either early return leaves known false while the open itself still succeeds. Two such
    // default identities compare equal, so equality means something only when known is true.
    FileIdentity id;
    BY_HANDLE_FILE_INFORMATION info;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info)) return id;
    // Widened before the shift, since shifting a 32-bit DWORD by 32 is undefined; high 1 and low 2
    // give 4294967298.
    const auto join = [](DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; };
    id.device = info.dwVolumeSerialNumber;
    id.file = join(info.nFileIndexHigh, info.nFileIndexLow);
    id.size = size;
    id.modified = static_cast<int64_t>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    // Here changed holds the creation time, and both times count 100 ns units, unlike the
    // nanoseconds of the POSIX branch.
    id.changed = static_cast<int64_t>(join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime));
    id.known = id.file != 0;
    return id;
}
}  // namespace

bool RegularFile::open(const char* path) {
    close();
    if (!path) return false;
    const int fd = ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return false;
    struct _stati64 st;
    if (::_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG || st.st_size < 0) {
        ::_close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    identity_ = identityOf(fd, size_);
    return true;
}

void RegularFile::close() {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
    size_ = 0;
    identity_ = FileIdentity();
    failed_ = false;
}

void populateForWrite(void*, std::size_t) {}

std::size_t RegularFile::read(void* dst, std::size_t bytes) {
    if (fd_ < 0 || !dst) return 0;
    char* p = static_cast<char*>(dst);
    std::size_t done = 0;
    while (done < bytes) {
        const std::size_t left = bytes - done;
        // _read returns its count as an int, so each call is capped at 1 GiB; a 3 GiB request
        // takes at least three passes.
        const unsigned want = static_cast<unsigned>(left < (1u << 30) ? left : (1u << 30));
        const int got = ::_read(fd_, p + done, want);
        if (got < 0) failed_ = true;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    countRead(done);
    return done;
}

#else

bool RegularFile::open(const char* path) {
    close();
    if (!path) return false;
    // Non-blocking: a FIFO without a writer would otherwise hold open() forever.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    identity_.device = static_cast<uint64_t>(st.st_dev);
    identity_.file = static_cast<uint64_t>(st.st_ino);
    identity_.size = size_;
    identity_.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity_.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    identity_.known = true;
    return true;
}

// Setting fd_ to -1 makes a second close harmless. Size, identity and the failure flag go too, so
// take them before closing.
void RegularFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    identity_ = FileIdentity();
    failed_ = false;
}

std::size_t RegularFile::read(void* dst, std::size_t bytes) {
    if (fd_ < 0 || !dst) return 0;
    char* p = static_cast<char*>(dst);
    std::size_t done = 0;
    while (done < bytes) {
        const std::size_t left = bytes - done;
        const ssize_t got = ::read(fd_, p + done, left < (std::size_t(1) << 30) ? left : (std::size_t(1) << 30));
        // A signal that interrupts the call before any data arrives is retried and does not set
        // failed_. Other errors do, yet bytes from earlier passes are still returned and counted.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed_ = true;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    countRead(done);
    return done;
}

void populateForWrite(void* p, std::size_t bytes) {
#ifdef __linux__
    constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14 and later
    const long page = ::sysconf(_SC_PAGESIZE);
    if (!p || page <= 0) return;
    const auto mask = static_cast<uintptr_t>(page) - 1;
    // Only whole pages inside the range: the ones at its edges may hold other data.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + mask) & ~mask;
    // The start rounds up and the end rounds down: with 4096-byte pages, address 5000 and 10000
    // bytes give 8192 to 12288, one page. A range holding no whole page gives end <= first.
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~mask;
    if (end <= first) return;
    // Memory used before (freed and handed out again) is resident already,
    // and populating it would only walk its pages: look at the first and the
    // last page, and populate unless both are there.
    unsigned char resident[1] = {0}, lastResident[1] = {0};
    // The low bit of each mincore byte means resident. If either query fails, the range is
    // populated anyway.
    if (::mincore(reinterpret_cast<void*>(first), 1, resident) == 0 &&
        ::mincore(reinterpret_cast<void*>(end - static_cast<uintptr_t>(page)), 1, lastResident) == 0 &&
        (resident[0] & 1) && (lastResident[0] & 1))
        return;
    ::madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite);
#else
    (void)p;
    (void)bytes;
#endif
}

#endif

}  // namespace ivorel
