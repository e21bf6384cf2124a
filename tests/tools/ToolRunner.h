#pragma once
// Runs the built tools as child processes (argument vectors, no shell) and
// reads back the audio files they write.
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace toolrun {

struct Result {
    bool started = false;
    bool exited = false;  // false: killed by a signal (a crash)
    int code = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A fresh folder under the system's temporary folder.
inline std::string tempFolder(const std::string& stem) {
    std::string tmpl =
        (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/" + stem + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    const char* made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

// Removes a folder made by tempFolder with everything in it (renders of all
// factory programs run to gigabytes, so none may stay behind).
inline void removeTempFolder(const std::string& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Starts args[0] with args, stdin from /dev/null and stdout / stderr into
// the two files; false when it cannot be started.
inline bool spawnTool(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                      pid_t& pid) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const bool ok = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    return ok;
}

inline Result run(const std::vector<std::string>& args, const std::string& scratch) {
    Result r;
    const std::string outPath = scratch + "/stdout.txt", errPath = scratch + "/stderr.txt";
    pid_t pid;
    if (spawnTool(args, outPath, errPath, pid)) {
        r.started = true;
        int status = 0;
        waitpid(pid, &status, 0);
        r.exited = WIFEXITED(status);
        r.code = r.exited ? WEXITSTATUS(status) : -1;
    }
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

struct Audio {
    int rate = 0, channels = 0, format = 0;
    std::vector<float> samples;  // interleaved
    long frames() const { return channels ? static_cast<long>(samples.size()) / channels : 0; }
    float at(long frame, int channel) const { return samples[static_cast<size_t>(frame) * channels + channel]; }
};

inline bool readAudio(const std::string& path, Audio& a) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return false;
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.format = info.format;
    a.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return true;
}

inline bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace toolrun
