#pragma once
// The installation folder as several importers share it: an exclusive lock
// around reading and replacing sf.txt and choosing a set number, a private
// staging folder for the files of a new set, the moves that put them in
// place with sf.txt last, and the clean-up of what a killed import left.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace import {

// An exclusive lock on an installation folder, taken on the folder itself
// (flock), so it leaves no file behind and ends with the process that held it.
class InstallationLock {
public:
    InstallationLock() = default;
    ~InstallationLock() { unlock(); }
    InstallationLock(const InstallationLock&) = delete;
    InstallationLock& operator=(const InstallationLock&) = delete;

    // When another importer holds the folder, calls `onWait` once and waits
    // up to waitSeconds for it. False with a one-line reason.
    bool lock(const std::string& folder, double waitSeconds, const std::function<void()>& onWait, std::string& error);
    void unlock();

private:
    int fd_ = -1;
};

// With the lock held, nothing that follows belongs to a running import:
// removes the staging folders (".import-<pid>-...") of imports whose process
// is gone, and the sample folders that an unfinished import had moved in
// but sf.txt does not list (`listed`, compared without case), with their
// descriptors. Follows no link. Returns what it removed, one entry each.
std::vector<std::string> removeDeadImports(const std::string& folder, const std::vector<std::string>& listed);

// True when something (a file, a folder, a link even if dangling) has the name.
bool pathPresent(const std::string& path);

// A new set's files written into a fresh staging folder inside the
// installation: the samples folder (marked as unfinished), the descriptor
// and the new sf.txt, each created exclusively and never through a link;
// with `sync`, sf.txt is on the disk before this returns.
struct StagedSet {
    std::string folder, name, staging;
};
// linkFrom (may be null) names, per sample, a file of the installation with
// the same samples to hard-link instead of writing one ("" for none).
bool stageSet(const std::string& folder, const std::string& name, const std::vector<std::vector<int16_t>>& samples,
              const std::string& descriptor, const std::string& list, bool sync, StagedSet& staged, std::string& error,
              const std::vector<std::string>* linkFrom = nullptr);

// Moves the staged set in: the samples folder, then the descriptor (neither
// replaces anything that appeared meanwhile), then sf.txt, which makes the set
// part of the installation. `afterStep` (may be empty) is told "staged"
// before the first move and "samples", "descriptor" and "list" after each. On failure what was moved is
// taken out again.
bool commitSet(const StagedSet& staged, std::string& error, const std::function<void(const char* step)>& afterStep);

// Removes the staging folder and everything in it.
void discardStaged(const StagedSet& staged);

}  // namespace import
