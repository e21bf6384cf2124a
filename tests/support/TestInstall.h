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

#include "tests/support/TempFolder.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/settings/Settings.h"
#endif

namespace testing_support {

class TempInstall : public TempFolder {
public:
#ifndef _WIN32
    TempInstall() : TempFolder("test") {
        std::filesystem::create_directories(root + "/config");
        setenv("IVOREL_INSTALL_PATH", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    }
#else
    // Windows (benchmarks under wine): the folder is named by InstallPath
    // while the installation lives; the previous value comes back afterwards.
    TempInstall() : TempFolder("test") {
        hadPrevious_ = platform::readSetting("InstallPath", previous_);
        platform::writeSetting("InstallPath", root);
    }
    ~TempInstall() {
        if (hadPrevious_)
            platform::writeSetting("InstallPath", previous_);
        else
            platform::writeSetting("InstallPath", std::string());
    }

private:
    bool hadPrevious_ = false;
    std::string previous_;

public:
#endif
    // One looped sine set "Sine" (set 0) covering every key and velocity,
    // playing 440 Hz at note 69. The sine has a whole number of periods over
    // the looped part (all but the last three samples), and the zone's tune
    // corrects its pitch to exactly middle C at note 60.
    void writeSineSet() const {
        writeText("sf.txt", "<Sine>");
        const int frames = 44100, period = frames - 3, cycles = 262;
        const double f = cycles * 44100.0 / period;
        std::vector<int16_t> s(frames);
        for (int i = 0; i < frames; ++i)
            s[i] = static_cast<int16_t>(20000 * std::sin(2 * 3.14159265358979323846 * f * i / 44100.0));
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
};

}  // namespace testing_support
