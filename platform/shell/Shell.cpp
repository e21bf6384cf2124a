#include "platform/shell/Shell.h"

#include <algorithm>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace platform {

#ifdef _WIN32

bool openDocument(const std::string& path) {
    const auto rc = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", path.c_str(), "", nullptr, SW_SHOWNORMAL));
    return rc > 32;
}

std::string userHomeFolder() {
    const char* p = std::getenv("USERPROFILE");
    std::string s = p ? p : "";
    while (s.size() > 1 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    return s;
}

std::string findExecutable(const std::string&) { return std::string(); }

bool ChildProcess::start(const std::vector<std::string>&, std::size_t) { return false; }
bool ChildProcess::poll() { return true; }
void ChildProcess::terminate() {}
void ChildProcess::reap(bool) {}

bool runAndCapture(const std::vector<std::string>&, std::string& output, int& exitCode, std::size_t) {
    output.clear();
    exitCode = -1;
    return false;
}

#else

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> p;
    p.reserve(argv.size() + 1);
    for (const std::string& a : argv) p.push_back(const_cast<char*>(a.c_str()));
    p.push_back(nullptr);
    return p;
}

// Starts args (looked up on PATH) with stdin from /dev/null and stdout into a
// pipe; ownGroup puts it in a process group of its own. On success pid and
// the pipe's read end are set.
bool spawnWithOutputPipe(const std::vector<std::string>& args, bool ownGroup, pid_t& pid, int& readEnd) {
    if (args.empty() || args[0].empty()) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    std::vector<char*> argv = argvPointers(args);
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    readEnd = fds[0];
    return true;
}

}  // namespace

std::string findExecutable(const std::string& name) {
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        // An empty entry means the current folder; never look there.
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            if (isExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

bool openDocument(const std::string& path) {
    const char* custom = std::getenv("IVOREL_DOCUMENT_OPENER");
    const std::string opener = findExecutable(custom && *custom ? custom : "xdg-open");
    if (opener.empty() || path.empty()) return false;
    const std::vector<std::string> args{opener, path};
    std::vector<char*> argv = argvPointers(args);
    // Double fork: the opener may run as long as the viewer does, so it is
    // handed to init instead of being waited for. Between fork and exec only
    // async-signal-safe calls are made (the host has other threads).
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string userHomeFolder() {
    std::string s;
    if (const char* home = std::getenv("HOME"); home && *home) {
        s = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        s = pw->pw_dir;
    }
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool runAndCapture(const std::vector<std::string>& args, std::string& output, int& exitCode, std::size_t limit) {
    output.clear();
    exitCode = -1;
    pid_t pid = -1;
    int fd = -1;
    if (!spawnWithOutputPipe(args, false, pid, fd)) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output.size() < limit)
            output.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), limit - output.size()));
    }
    close(fd);
    int status = 0;
    pid_t w;
    while ((w = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    // A host that ignores SIGCHLD reaps the child itself (ECHILD).
    if (w == pid && WIFEXITED(status)) exitCode = WEXITSTATUS(status);
    return true;
}

bool ChildProcess::start(const std::vector<std::string>& args, std::size_t limit) {
    terminate();
    output_.clear();
    exitCode_ = -1;
    limit_ = limit;
    // A process group of its own, so that ending it also ends whatever it
    // started (a chooser script that runs the dialog program).
    pid_t pid = -1;
    int fd = -1;
    if (!spawnWithOutputPipe(args, true, pid, fd)) return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    fd_ = fd;
    return true;
}

bool ChildProcess::poll() {
    if (pid_ <= 0 && fd_ < 0) return true;
    char buffer[4096];
    while (fd_ >= 0) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;  // still open, nothing new
        if (n <= 0) {
            close(fd_);  // end of output: the program has ended or closed it
            fd_ = -1;
            break;
        }
        if (output_.size() < limit_)
            output_.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), limit_ - output_.size()));
    }
    reap(false);
    return pid_ <= 0;
}

void ChildProcess::reap(bool wait) {
    if (pid_ <= 0) return;
    int status = 0;
    pid_t w;
    while ((w = waitpid(pid_, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {}
    if (w == 0) return;  // still running
    // A host that ignores SIGCHLD reaps the child itself (ECHILD).
    if (w == pid_ && WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    pid_ = -1;
}

void ChildProcess::terminate() {
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        for (int i = 0; i < 50 && pid_ > 0; ++i) {
            reap(false);
            if (pid_ > 0) usleep(10000);
        }
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            reap(true);
        }
        exitCode_ = -1;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

#endif

}  // namespace platform
