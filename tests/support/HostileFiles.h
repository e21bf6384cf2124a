#pragma once
// Test helpers for files that are not files and disks that are full: a
// small tmpfs mounted by the test itself (root only), and a guard that runs
// an operation with a time limit and frees it if it blocked on a FIFO.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace testing_support {

// A tmpfs of `bytes` mounted on `folder` for the life of the object. Tests
// skip with reason() when it could not be mounted (not root, no mount rights).
class SmallDisk {
public:
    SmallDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
        std::filesystem::create_directories(folder);
        if (geteuid() != 0) {
            reason_ = "needs root to mount a small tmpfs (a full disk)";
            return;
        }
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    // Writes a filler file until the disk refuses more (true when it did).
    bool fill() const {
        const int fd = ::open(path("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return false;
        static const std::vector<char> block(4096, 'x');
        bool full = false;
        for (int i = 0; i < 1 << 20 && !full; ++i) {
            if (::write(fd, block.data(), block.size()) < 0) full = errno == ENOSPC;
        }
        // Single bytes into the last partial page.
        while (full && ::write(fd, "x", 1) == 1) {}
        ::close(fd);
        return full;
    }
    // Names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder_)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string folder_;
    std::string reason_;
    bool mounted_ = false;
};

inline bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

// Runs op, allowing it `seconds`. When it has not returned by then (it
// blocked on one of the FIFOs), a writer opens and closes each FIFO so the
// blocked read ends, and the result is false.
inline bool finishesInTime(const std::function<void()>& op, const std::vector<std::string>& fifos,
                           double seconds = 5.0) {
    auto done = std::async(std::launch::async, op);
    if (done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready) {
        done.get();
        return true;
    }
    for (int round = 0; round < 50 && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++round) {
        for (const std::string& f : fifos) {
            const int fd = ::open(f.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    done.wait();
    return false;
}

}  // namespace testing_support
