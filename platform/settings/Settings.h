#pragma once
// Per-user settings of the instrument: string values under the key
// "Software\Kalvo\Ivorel". On Windows they live in the registry under
// HKEY_CURRENT_USER; on Linux in an INI-style file in the user's
// configuration folder ($XDG_CONFIG_HOME or ~/.config, file Kalvo/Ivorel.ini),
// with a [Software\Kalvo\Ivorel] section holding "Name=value" lines.
#include <string>

namespace platform {

constexpr const char* kSettingsKey = "Software\\Kalvo\\Ivorel";
constexpr std::size_t kMaxSettingLength = 1023;  // values are read into 1024 bytes

// Reads a value; returns false and sets value to "" when it is missing.
// Values are read into 1024 bytes: on Windows a longer registry value reads
// as missing; on Linux a longer line is cut to 1023 characters.
bool readSetting(const char* name, std::string& value);
bool writeSetting(const char* name, const std::string& value);

// Where the settings file lives on Linux (empty on Windows).
std::string settingsFilePath();

// The installation folder, without a trailing separator. Linux: the
// environment variable IVOREL_INSTALL_PATH, else the "InstallPath" setting,
// else the folder that holds the plug-in library itself. Windows: the
// "InstallPath" registry value, else the plug-in's folder.
std::string installPath();

// Folder that holds the module (shared library or executable) that contains
// this code.
std::string moduleFolder();

}  // namespace platform
