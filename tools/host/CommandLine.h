#pragma once
// Helpers the command-line hosts share: strict number arguments and the
// folder of the running program (where the plug-in is looked for first).
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ivorel::host {

// A whole decimal number in lo..hi with nothing after it; false otherwise.
inline bool parseInt(const char* text, long lo, long hi, int& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// A finite number in lo..hi with nothing after it; false otherwise.
inline bool parseDouble(const char* text, double lo, double hi, double& out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (errno || end == text || *end || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The folder holding the running executable, or "." when it cannot be read.
inline std::string executableFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string s(path);
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

}  // namespace ivorel::host
