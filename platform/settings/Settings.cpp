#include "platform/settings/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

char pathSeparator() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + pathSeparator() + name;
}

static void cut(std::string& s) {
    if (s.size() > kMaxSettingLength) s.resize(kMaxSettingLength);
}

#ifdef _WIN32

std::string settingsFilePath() { return std::string(); }

bool readSetting(const char* name, std::string& value) {
    value.clear();
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    // 1024 bytes, as the value is specified; one more keeps room for a
    // terminator when the stored data has none.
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
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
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

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
}  // namespace

bool readSetting(const char* name, std::string& value) {
    value.clear();
    const std::string path = settingsFilePath();
    if (path.empty()) return false;
    bool inSection = false;
    const std::string prefix = std::string(name) + "=";
    for (const std::string& line : readLines(path)) {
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
    std::vector<std::string> lines = readLines(path);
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
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream o(tmp, std::ios::trunc);
        if (!o) return false;
        for (const std::string& l : out) o << l << '\n';
        if (!o.good()) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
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
