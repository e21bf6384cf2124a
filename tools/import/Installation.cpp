/*
 * Adds a sample set to an installation folder in steps that a later import can undo or finish if
 * the process is killed between them. The caller holds InstallationLock and runs
 * removeDeadImports, then stageSet, then commitSet; the clean-up comes first because it takes
 * staging folders with this process's id for leftovers. stageSet writes the files in a folder
 * inside the installation, and commitSet renames them into place with sf.txt last. Two traces
 * carry the state from one process to the next: the process id in the staging folder's name and
 * the marker file that travels with the samples.
 */
#include "tools/import/Installation.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace import {
namespace {

constexpr char kStagingPrefix[] = ".import-";
// Inside a sample folder from the moment it is moved in until sf.txt lists
// its set: tells the folder of a killed import from a user's own folder.
constexpr char kUnfinishedMarker[] = ".unfinished-import";
constexpr int kMaxRemoveDepth = 8;  // staging folders are two levels deep

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Removes `name` in the folder `dirFd`: a file or link is unlinked, a folder
// emptied first; links are never followed.
void removeAt(int dirFd, const char* name, int depth = 0) {
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dirFd, name, 0);
        return;
    }
    if (depth < kMaxRemoveDepth) {
        const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (DIR* d = ::fdopendir(fd)) {
                // Names are gathered first, because deleting entries while readdir walks the
                // folder leaves it open which ones it still returns.
                std::vector<std::string> names;
                while (dirent* e = ::readdir(d))
                    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                        names.push_back(e->d_name);
                for (const std::string& n : names) removeAt(::dirfd(d), n.c_str(), depth + 1);
                ::closedir(d);
            } else {
                ::close(fd);
            }
        }
    }
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

void removePath(const std::string& path) { removeAt(AT_FDCWD, path.c_str()); }

// The process id in a staging name (".import-1234-Ab3dEf", or the older
// ".import-1234.samples"); -1 when there is none.
long stagingPid(const std::string& name) {
    if (name.compare(0, sizeof kStagingPrefix - 1, kStagingPrefix) != 0) return -1;
    const char* p = name.c_str() + sizeof kStagingPrefix - 1;
    char* end = nullptr;
    // strtol reports an out-of-range number through errno, so it is cleared first.
    // ".import-1234-Ab3dEf" gives 1234; ".import-12x" and ".import--5" give -1.
    errno = 0;
    const long pid = std::strtol(p, &end, 10);
    if (end == p || errno != 0 || pid <= 0 || (*end != '-' && *end != '.')) return -1;
    return pid;
}

// Signal 0 delivers nothing and just tests for the process; EPERM means it exists but may not be
// signalled by this user.
bool processAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Creates a file that did not exist (never through a link) and writes the bytes.
bool writeNewFile(const std::string& path, const void* data, std::size_t size, bool sync, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write " + path + ": " + (n < 0 ? std::strerror(errno) : "no space") + " (disk full?)";
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if ((sync && ::fsync(fd) != 0) || ::close(fd) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A rename that fails with EEXIST instead of replacing what is there.
bool renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two mean that the flag is not supported here; other errors, EEXIST among them, are
    // final and stay in errno for the caller's message.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A file system without the flag: checked under the installation lock.
    if (pathPresent(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool InstallationLock::lock(const std::string& folder, double waitSeconds, const std::function<void()>& onWait,
                            std::string& error) {
    // Drops a lock this object may still hold, so its descriptor is not lost when fd_ is
    // overwritten.
    unlock();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "installation folder " + folder + " does not exist";
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            error = "cannot lock the installation folder " + folder + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        // Reached after the first try has failed, so a free folder causes no message. With
        // waitSeconds 0 the loop still tries once more before giving up.
        if (onWait) onWait();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() >= until) {
                char waited[32];
                std::snprintf(waited, sizeof waited, "%g", waitSeconds);
                error =
                    "another import into " + folder + " did not finish within " + waited + " s; nothing was changed";
                ::close(fd);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    fd_ = fd;
    return true;
}

void InstallationLock::unlock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
    fd_ = -1;
}

// An lstat that fails for a reason other than ENOENT, such as a denied search permission, counts
// as present: the callers then refuse the name rather than risk replacing something they could not
// see.
bool pathPresent(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::vector<std::string> removeDeadImports(const std::string& folder, const std::vector<std::string>& listed) {
    std::vector<std::string> removed;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return removed;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return removed;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    std::vector<std::string> listedLower;
    for (const std::string& n : listed) listedLower.push_back(lower(n));
    const int dir = ::dirfd(d);
    for (const std::string& n : names) {
        const long pid = stagingPid(n);
        if (pid > 0) {
            // Our own process id can only be a leftover of an earlier process
            // that had it: this process stages only after this clean-up.
            if (pid == static_cast<long>(::getpid()) || !processAlive(pid)) {
                removeAt(dir, n.c_str());
                removed.push_back(n);
            }
            continue;
        }
        struct stat st;
        if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
        const std::string marker = n + "/" + kUnfinishedMarker;
        // The marker has to be a regular file in a real folder; a folder without it is taken for a
        // finished set or the user's own and is left alone.
        if (::fstatat(dir, marker.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        bool isListed = false;
        for (const std::string& l : listedLower) isListed = isListed || l == lower(n);
        if (isListed) {
            // Killed after sf.txt was replaced: the set is complete.
            ::unlinkat(dir, marker.c_str(), 0);
            continue;
        }
        removeAt(dir, n.c_str());
        removed.push_back(n + "/");
        const std::string descriptor = n + ".SF.txt";
        if (::fstatat(dir, descriptor.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            ::unlinkat(dir, descriptor.c_str(), 0);
            removed.push_back(descriptor);
        }
    }
    ::closedir(d);
    return removed;
}

bool stageSet(const std::string& folder, const std::string& name, const std::vector<std::vector<int16_t>>& samples,
              const std::string& descriptor, const std::string& list, bool sync, StagedSet& staged, std::string& error,
              const std::vector<std::string>* linkFrom) {
    staged = StagedSet{folder, name, ""};
    // The process id is what stagingPid reads back later. Staging inside the installation keeps
    // the renames and hard links within one file system, which both need. mkdtemp fills in the X's
    // in place.
    std::string pattern = folder + "/" + kStagingPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "cannot create a staging folder in " + folder + ": " + std::strerror(errno);
        return false;
    }
    staged.staging = pattern;
    const std::string samplesFolder = staged.staging + "/samples";
    auto fail = [&] {
        discardStaged(staged);
        return false;
    };
    // A subfolder with its own mode, because mkdtemp gives access to the staging folder to its
    // owner alone and a rename keeps the mode.
    if (::mkdir(samplesFolder.c_str(), 0755) != 0) {
        error = "cannot create " + samplesFolder + ": " + std::strerror(errno);
        return fail();
    }
    // Written inside the samples folder so that one rename in commitSet brings in folder and
    // marker together; the folder is at no moment in place without its marker.
    if (!writeNewFile(samplesFolder + "/" + kUnfinishedMarker, "", 0, false, error)) return fail();
    std::vector<uint8_t> bytes;
    for (std::size_t f = 0; f < samples.size(); ++f) {
        if (linkFrom && f < linkFrom->size() && !(*linkFrom)[f].empty()) {
            char file[64];
            std::snprintf(file, sizeof file, "/z%03zu.raw", f);
            // If the link cannot be made, the code below writes the file instead, so a failure
            // here is no error.
            if (::link((*linkFrom)[f].c_str(), (samplesFolder + file).c_str()) == 0) continue;
        }
        bytes.resize(samples[f].size() * 2);
        for (std::size_t i = 0; i < samples[f].size(); ++i) {
            // Low byte first whatever the machine's byte order: -2 becomes 0xFFFE and is written
            // as FE FF.
            const uint16_t u = static_cast<uint16_t>(samples[f][i]);
            bytes[2 * i] = static_cast<uint8_t>(u & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(u >> 8);
        }
        char file[64];
        // Sample 7 becomes z007.raw; describeZones gives the descriptor the same number without
        // the extension, so the two formats have to change together.
        std::snprintf(file, sizeof file, "/z%03zu.raw", f);
        if (!writeNewFile(samplesFolder + file, bytes.data(), bytes.size(), false, error)) return fail();
    }
    if (!writeNewFile(staged.staging + "/descriptor", descriptor.data(), descriptor.size(), false, error) ||
        !writeNewFile(staged.staging + "/sf.txt", list.data(), list.size(), sync, error))
        return fail();
    return true;
}

bool commitSet(const StagedSet& s, std::string& error, const std::function<void(const char* step)>& afterStep) {
    const std::string sampleFolder = s.folder + "/" + s.name;
    const std::string descriptorPath = s.folder + "/" + s.name + ".SF.txt";
    auto step = [&](const char* name) {
        if (afterStep) afterStep(name);
    };
    step("staged");
    if (!renameNoReplace(s.staging + "/samples", sampleFolder)) {
        // The message is built before the clean-up, whose own calls may change errno.
        error = "cannot move the samples into " + sampleFolder + ": " + std::strerror(errno);
        discardStaged(s);
        return false;
    }
    step("samples");
    if (!renameNoReplace(s.staging + "/descriptor", descriptorPath)) {
        error = "cannot write " + descriptorPath + ": " + std::strerror(errno);
        // This call put the folder there, since the rename above refuses a name that is taken, so
        // undoing it does not remove another set.
        removePath(sampleFolder);
        discardStaged(s);
        return false;
    }
    step("descriptor");
    // A plain rename, since this one has to replace the old list: a reader finds either the old or
    // the new one whole. The new text was built from the list as read earlier, so the lock must be
    // held from that read until here, or another import's entry could be lost.
    if (::rename((s.staging + "/sf.txt").c_str(), (s.folder + "/sf.txt").c_str()) != 0) {
        error = "cannot replace " + s.folder + "/sf.txt: " + std::strerror(errno);
        ::unlink(descriptorPath.c_str());
        removePath(sampleFolder);
        discardStaged(s);
        return false;
    }
    // From here the set is installed. If the process dies before the marker is gone,
    // removeDeadImports finds the set listed and drops just the marker.
    step("list");
    ::unlink((sampleFolder + "/" + kUnfinishedMarker).c_str());
    discardStaged(s);
    return true;
}

void discardStaged(const StagedSet& s) {
    if (!s.staging.empty()) removePath(s.staging);
}

}  // namespace import
