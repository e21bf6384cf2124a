#pragma once
#include <string>

namespace ivorel {

// Folder separator of the platform the plug-in is built for.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

inline std::string joinPath(const std::string& folder, const std::string& name) {
    std::string p;
    p.reserve(folder.size() + 1 + name.size());
    p += folder;
    p += kPathSeparator;
    p += name;
    return p;
}

// The folder part of a path: everything before its last '/' or '\\'
// ("" when the path has no separator).
inline std::string parentFolder(const std::string& path) {
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

}  // namespace ivorel
