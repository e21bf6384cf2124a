#include "platform/settings/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/base/FileRead.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

static void cut(std::string& s) {
    if (s.size() > kMaxSettingLength) s.resize(kMaxSettingLength);
}

#ifdef _WIN32

std::string settingsFilePath() { return std::string(); }

bool readSetting(const char* name, std::string& value) {
    value.clear();
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    // A value is read into 1024 bytes (a longer one reads as missing); one
    // more keeps room for a terminator when the stored data has none.
    char buffer[1025];
    DWORD size = 1024;
    DWORD type = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;  // missing, or longer than 1023 characters
    buffer[size <= 1024 ? size : 1024] = 0;
    value = buffer;
    cut(value);
    return true;
}

bool writeSetting(const char* name, const std::string& value) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

std::string moduleFolder() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&moduleFolder), &module);
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(module, path, MAX_PATH);
    std::string s(path);
    std::size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

std::string installPath() {
    std::string value;
    if (readSetting("InstallPath", value) && !value.empty()) {
        while (value.size() > 1 && (value.back() == '\\' || value.back() == '/')) value.pop_back();
        return value;
    }
    return moduleFolder();
}

#else

std::string settingsFilePath() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        return std::string();
    }
    return base + "/Kalvo/Ivorel.ini";
}

namespace {
const std::string kSection = std::string("[") + kSettingsKey + "]";

// Settings files are a few lines; anything longer is not ours to rewrite.
constexpr std::size_t kSettingsFileLimit = 1 << 20;

// The lines of the settings file. A missing file has none; false when the
// path names something else than a regular file, or a file too long or
// unreadable, which a rewrite would then destroy.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    std::string text;
    if (!ivorel::readRegularFile(path, kSettingsFileLimit + 1, text) || text.size() > kSettingsFileLimit) return false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// Writes the lines to a new file; false unless every byte reached the file
// and it closed cleanly (a full disk often shows only at the close).
bool writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = true;
    for (const std::string& l : lines) {
        if (std::fwrite(l.data(), 1, l.size(), f) != l.size() || std::fputc('\n', f) == EOF) {
            ok = false;
            break;
        }
    }
    if (std::fflush(f) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}
}  // namespace

bool readSetting(const char* name, std::string& value) {
    value.clear();
    const std::string path = settingsFilePath();
    if (path.empty()) return false;
    bool inSection = false;
    const std::string prefix = std::string(name) + "=";
    std::vector<std::string> lines;
    readLines(path, lines);
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            inSection = (line == kSection);
            continue;
        }
        if (inSection && line.compare(0, prefix.size(), prefix) == 0) {
            value = line.substr(prefix.size());
            cut(value);
            return true;
        }
    }
    return false;
}

bool writeSetting(const char* name, const std::string& value) {
    const std::string path = settingsFilePath();
    if (path.empty()) return false;
    // A value may not span lines: a newline would forge further entries.
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    std::vector<std::string> lines;
    if (!readLines(path, lines)) return false;
    const std::string prefix = std::string(name) + "=";
    bool inSection = false, sectionFound = false, written = false;
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            if (inSection && !written) {
                out.push_back(prefix + value);
                written = true;
            }
            inSection = (line == kSection);
            sectionFound = sectionFound || inSection;
            out.push_back(line);
            continue;
        }
        if (inSection && line.compare(0, prefix.size(), prefix) == 0) {
            if (!written) out.push_back(prefix + value);
            written = true;
            continue;
        }
        out.push_back(line);
    }
    if (!written) {
        if (!sectionFound) out.push_back(kSection);
        out.push_back(prefix + value);
    }
    // Create the folder chain (…/Kalvo) if needed.
    std::size_t slash = path.find_last_of('/');
    std::string folder = path.substr(0, slash);
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0755);
    }
    // Write to a temporary file and rename, so a reader never sees half a file.
    // On any failure the old file stays as it was.
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    if (!writeLines(tmp, out) || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::string moduleFolder() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || !info.dli_fname) return std::string();
    std::string s(info.dli_fname);
    std::size_t slash = s.find_last_of('/');
    if (slash == std::string::npos) {
        char cwd[4096];
        return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
    }
    return s.substr(0, slash);
}

std::string installPath() {
    std::string value;
    if (const char* env = std::getenv("IVOREL_INSTALL_PATH"); env && *env) {
        value = env;
    } else if (!readSetting("InstallPath", value) || value.empty()) {
        return moduleFolder();
    }
    cut(value);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
}

#endif

}  // namespace platform
