#pragma once
// Test helpers: a temporary installation folder (pointed to by
// IVOREL_INSTALL_PATH), a temporary settings folder, and a tiny sample set.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/settings/Settings.h"
#endif

namespace testing_support {

class TempInstall {
public:
#ifndef _WIN32
    TempInstall() {
        char tmpl[] = "/tmp/ivorel-test-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        // Without a folder of its own the test stops here: the destructor
        // removes the whole folder, which must never be a shared one.
        if (!dir) {
            std::perror("mkdtemp");
            std::abort();
        }
        root = dir;
        std::filesystem::create_directories(root + "/config");
        setenv("IVOREL_INSTALL_PATH", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    }
    ~TempInstall() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
#else
    // Windows (benchmarks under wine): a folder in the temporary folder,
    // named by InstallPath while the installation lives; the previous value
    // comes back afterwards.
    TempInstall() {
        static int serial = 0;
        root = (std::filesystem::temp_directory_path() /
                ("ivorel-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial)))
                   .string();
        std::filesystem::create_directories(root);
        hadPrevious_ = platform::readSetting("InstallPath", previous_);
        platform::writeSetting("InstallPath", root);
    }
    ~TempInstall() {
        if (hadPrevious_) platform::writeSetting("InstallPath", previous_);
        else platform::writeSetting("InstallPath", std::string());
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

private:
    bool hadPrevious_ = false;
    std::string previous_;

public:
#endif
    TempInstall(const TempInstall&) = delete;
    TempInstall& operator=(const TempInstall&) = delete;

    std::string path(const std::string& name) const { return root + "/" + name; }

    void writeText(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    void writeRaw(const std::string& name, const std::vector<int16_t>& samples) const {
        std::ofstream o(path(name), std::ios::binary);
        for (int16_t s : samples) {
            const char b[2] = {static_cast<char>(s & 0xff), static_cast<char>((s >> 8) & 0xff)};
            o.write(b, 2);
        }
    }
    // One looped sine set "Sine" (set 0) covering every key and velocity,
    // playing 440 Hz at note 69. The sine has a whole number of periods over
    // the looped part (all but the last three samples), and the zone's tune
    // corrects its pitch to exactly middle C at note 60.
    void writeSineSet() const {
        writeText("sf.txt", "<Sine>");
        const int frames = 44100, period = frames - 3, cycles = 262;
        const double f = cycles * 44100.0 / period;
        std::vector<int16_t> s(frames);
        for (int i = 0; i < frames; ++i) s[i] = static_cast<int16_t>(20000 * std::sin(2 * 3.14159265358979323846 * f * i / 44100.0));
        writeRaw("sine.raw", s);
        const double middleC = 440.0 / std::pow(2.0, 9.0 / 12.0);
        char tune[32];
        std::snprintf(tune, sizeof tune, "%.6f", 12.0 * std::log2(middleC / f));
        writeText("Sine.SF.txt", std::string("<Sine test><0>\n"
                                             "<1><sine><1><0><44100>"
                                             "<0><0><0><0><0><0><0><0><0><0><0><0>"
                                             "<0><127><0><127><1><1><0><") +
                                     tune + "><0><0><0><<<end>");
    }

    std::string root;
};

}  // namespace testing_support
