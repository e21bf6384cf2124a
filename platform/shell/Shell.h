#pragma once
// Handing a document to the desktop, and the user's folders.
#include <string>
#include <vector>

namespace platform {

// Opens a document with the desktop's own opener, without a shell: on Linux
// the program named by the environment variable IVOREL_DOCUMENT_OPENER, else
// "xdg-open", started with the path as its only argument and not waited for;
// on Windows ShellExecuteA with the verb "open". False when nothing could be
// started (the opener's own result is not known).
bool openDocument(const std::string& path);

// The user's home folder ($HOME, else the password database on Linux;
// %USERPROFILE% on Windows), without a trailing separator; "" if unknown.
std::string userHomeFolder();

// Full path of an executable found in the folders of $PATH (or the name
// itself when it contains a "/" and is executable); "" when none. Linux only.
std::string findExecutable(const std::string& name);

// Starts a program with an argument vector (argv[0] is the program), no
// shell, standard input from /dev/null, and collects at most `limit` bytes
// of its standard output until it ends. Returns false when it could not be
// started; exitCode is -1 when its end could not be observed. Linux only.
bool runAndCapture(const std::vector<std::string>& argv, std::string& output, int& exitCode, std::size_t limit = 65536);

// A program started with an argument vector (no shell, standard input from
// /dev/null) whose standard output is collected without waiting: poll()
// reads what has arrived and tells when the program has ended. Used to keep
// a file dialog open while the caller's thread goes on. Linux only; on
// Windows start() fails.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { terminate(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::vector<std::string>& argv, std::size_t limit = 65536);
    // True once the program has ended and its output is complete; exitCode
    // is then its exit status (-1 when killed or not observable).
    bool poll();
    // Ends a running program: SIGTERM, then SIGKILL after 500 ms; reaps it.
    void terminate();
    bool running() const { return pid_ > 0; }
    const std::string& output() const { return output_; }
    int exitCode() const { return exitCode_; }

private:
    void reap(bool wait);
    int pid_ = -1;
    int fd_ = -1;
    std::size_t limit_ = 0;
    std::string output_;
    int exitCode_ = -1;
};

}  // namespace platform
