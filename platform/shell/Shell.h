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
bool runAndCapture(const std::vector<std::string>& argv, std::string& output, int& exitCode,
                   std::size_t limit = 65536);

}  // namespace platform
