#pragma once
// A regular file opened for reading (links followed). Anything else found at
// the path (a FIFO, a directory, a device) is refused at once: the open never
// waits for a writer, and the check is made on the opened file, so a name
// swapped for a FIFO between a check and the open cannot block. The one
// opener of every reader (core/base/FileRead.h builds on it).
#include <cstddef>
#include <cstdint>

namespace ivorel {

// What tells one file from another and one version of a file from the next:
// the device and file number, the size and the times of the last change of
// contents and of the file's record (nanoseconds where the system keeps
// them). Two opens with equal identities read the same bytes unless the file
// was rewritten in place within the clock's resolution at the same size.
struct FileIdentity {
    uint64_t device = 0, file = 0, size = 0;
    int64_t modified = 0, changed = 0;
    bool known = false;  // false where the system gave no file number
    bool operator==(const FileIdentity&) const = default;
};

class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile() { close(); }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // False when the path cannot be opened or is not a regular file.
    bool open(const char* path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // The open file's descriptor (-1 when closed), for positioned reads and
    // libraries that read from one; it stays this object's to close.
    int descriptor() const { return fd_; }
    // Size in bytes when it was opened.
    uint64_t size() const { return size_; }
    // The open file's identity, taken when it was opened.
    const FileIdentity& identity() const { return identity_; }
    // Reads up to `bytes` from the current position straight into dst; fewer
    // at the end of the file or on a read error. Returns the bytes read.
    std::size_t read(void* dst, std::size_t bytes);
    // True after a read failed (not merely ended at the end of the file).
    bool failed() const { return failed_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    FileIdentity identity_;
    bool failed_ = false;
};

// Bytes read through every RegularFile of the process so far (a relaxed
// count, any thread): what a load took from files.
uint64_t bytesReadFromFiles();

// Makes the pages of [p, p + bytes) resident and writable in one call, before
// a read fills fresh memory: the kernel then does not take one page fault per
// 4 KiB during the copy (a third of a read's time for new memory). Memory
// whose first and last pages are resident already is left alone. Does
// nothing where the system lacks it; the read works either way.
void populateForWrite(void* p, std::size_t bytes);

}  // namespace ivorel
