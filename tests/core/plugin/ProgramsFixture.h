#pragma once
// A plug-in object in a temporary installation with the real file-selector
// library and a scripted chooser program, so no dialog ever opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "core/plugin/IvorelSynth.h"
#include "tests/support/BankImages.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestInstall.h"

namespace programs_test {

using namespace testing_support::bank_images;

// Records every program selection made after construction (the host's, and
// those of file operations and MIDI, as the session reports them).
class RecordingSynth : public ivorel::IvorelSynth {
public:
    using IvorelSynth::IvorelSynth;
    void programChanged(int p) override { selected.push_back(p); }
    std::vector<int> selected;
};

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string at once, because the pointer from getenv may not survive the setenv
        // below.
        if (const char* h = std::getenv("HOME")) savedHome_ = h;
        home = install.path("home");
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        std::filesystem::copy_file(IVOREL_FS_LIBRARY, install.path("fs.so"));
        const std::string script = install.path("chooser.sh");
        // Logs its first two arguments, then prints the first line of answer.txt. A missing or
        // empty file ends it with status 1, which stands for a cancelled dialog.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "dir=${0%/*}\n"
                                 "printf '%s %s\\n' \"$1\" \"$2\" >> \"$dir/chooser.log\"\n"
                                 "[ -s \"$dir/answer.txt\" ] || exit 1\n"
                                 "read -r line < \"$dir/answer.txt\"\n"
                                 "printf '%s\\n' \"$line\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("IVOREL_FILE_CHOOSER", script.c_str(), 1);
    }
    void TearDown() override {
        // The synth writes its controller map on destruction, so it goes while the folder and the
        // environment still exist.
        synth.reset();
        unsetenv("IVOREL_FILE_CHOOSER");
        if (!savedHome_.empty()) setenv("HOME", savedHome_.c_str(), 1);
    }

    RecordingSynth& make() {
        synth = std::make_unique<RecordingSynth>(&testing_support::testHost, ivorel::IvorelSynth::kNoEditor);
        synth->selected.clear();
        return *synth;
    }
    // The chooser answers with this path next time (a file in the installation when relative).
    void answer(const std::string& path) {
        std::ofstream(install.path("answer.txt"))
            << (path.empty() || path[0] == '/' ? path : install.path(path)) << "\n";
    }
    void cancel() { std::filesystem::remove(install.path("answer.txt")); }
    std::string chooserLog() {
        std::ifstream in(install.path("chooser.log"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int resumes() const { return testing_support::hostLog().wantMidi; }

    // Declared ahead of synth, so the folder outlives it during member destruction too.
    testing_support::TempInstall install;
    std::string home;
    std::unique_ptr<RecordingSynth> synth;

private:
    std::string savedHome_;
};

}  // namespace programs_test
