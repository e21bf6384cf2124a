#pragma once
// A regular file opened for reading (links followed). Anything else found at
// the path (a FIFO, a directory, a device) is refused at once: the open never
// waits for a writer, and the check is made on the opened file, so a name
// swapped for a FIFO between a check and the open cannot block. The one
// opener of every reader (core/base/FileRead.h builds on it).
#include <cstddef>
#include <cstdint>

namespace ivorel {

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
    // Reads up to `bytes` from the current position straight into dst; fewer
    // at the end of the file or on a read error. Returns the bytes read.
    std::size_t read(void* dst, std::size_t bytes);
    // True after a read failed (not merely ended at the end of the file).
    bool failed() const { return failed_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    bool failed_ = false;
};

// Makes the pages of [p, p + bytes) resident and writable in one call, before
// a read fills fresh memory: the kernel then does not take one page fault per
// 4 KiB during the copy (a third of a read's time for new memory). Does
// nothing where the system lacks it; the read works either way.
void populateForWrite(void* p, std::size_t bytes);

}  // namespace ivorel
