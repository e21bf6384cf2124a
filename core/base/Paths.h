#pragma once
// Forming and taking apart file paths: the one place that knows the folder
// separator of the platform the instrument is built for.
#include <string>

namespace ivorel {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// folder + separator + name. An empty folder gives name alone (relative to
// nothing, never the file-system root); a folder that already ends in a
// separator gets no second one.
inline std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string p;
    p.reserve(folder.size() + 1 + name.size());
    p += folder;
    if (folder.back() != '/' && folder.back() != '\\') p += kPathSeparator;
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
