/*
 * Runs the plug-in's file commands against prepared answers and provides helpers for comparing raw
 * records and files. SetUp prepares the environment, a test then calls make to build the synth,
 * and answer or cancel decides what the chooser script returns. Fixture and script communicate
 * only through answer.txt and chooser.log in the temporary directory. TearDown destroys the synth
 * before it puts the environment back.
 */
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
#include "support/TestHost.h"
#include "support/TestInstall.h"

namespace programs_test {

// Records every program selection made after construction.
class RecordingSynth : public ivorel::IvorelSynth {
public:
    using IvorelSynth::IvorelSynth;
    // Selections made inside the base constructor do not arrive here, because virtual calls at
    // that stage still reach the base version. The number is noted before it is passed on, so the
    // list keeps the order of the calls.
    void setProgram(vst::int32 p) override {
        selected.push_back(p);
        IvorelSynth::setProgram(p);
    }
    std::vector<int> selected;
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const void* data, std::size_t n) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be read right after.
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// first and count are in programs, not bytes; the range must lie inside the array.
inline std::vector<uint8_t> bankBytes(const ivorel::ProgramRecord* programs, int first = 0, int count = 1024) {
    const auto* b = reinterpret_cast<const uint8_t*>(programs + first);
    return std::vector<uint8_t>(b, b + count * sizeof(ivorel::ProgramRecord));
}

// Deterministic bank image: names with garbage after their terminator and
// values of every kind, NaN and huge numbers included.
inline std::vector<uint8_t> patternBank(uint32_t seed, int records = 1024) {
    std::vector<uint8_t> out(records * sizeof(ivorel::ProgramRecord));
    uint32_t s = seed;
    for (auto& b : out) {
        s = s * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. The unsigned multiplication wraps by definition, so a seed gives the same bytes
        // everywhere.
        b = static_cast<uint8_t>(s >> 24);
    }
    for (int r = 0; r < records; ++r) {
        auto* rec = reinterpret_cast<ivorel::ProgramRecord*>(out.data() + r * sizeof(ivorel::ProgramRecord));
        // The limit of 12 keeps the text and its terminator in the first half of the name field;
        // the random bytes from 12 to 23 stay as garbage that a byte-exact copy must preserve.
        std::snprintf(rec->name, 12, "S%u-%d", seed % 1000, r);
        rec->values[ivorel::kMultisample] = static_cast<float>(r % 3);
        // The special values overlap: record 0 and every 77th after it have both the NaN and the
        // huge number.
        if (r % 7 == 0) rec->values[ivorel::kCutoff] = std::numeric_limits<float>::quiet_NaN();
        if (r % 11 == 0) rec->values[ivorel::kVol] = 1e30f;
    }
    return out;
}

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) savedHome_ = h;
        home = install.path("home");
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        std::filesystem::copy_file(IVOREL_FS_LIBRARY, install.path("fs.so"));
        const std::string script = install.path("chooser.sh");
        // The script finds its directory from its own path and logs its first two arguments on
        // each run. A missing or empty answer.txt makes it exit with status 1 and print nothing;
        // otherwise it prints the first line.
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
        // The synth goes first, while HOME, the chooser variable and the installation directory
        // are still in place for its destructor.
        synth.reset();
        unsetenv("IVOREL_FILE_CHOOSER");
        if (!savedHome_.empty()) setenv("HOME", savedHome_.c_str(), 1);
    }

    RecordingSynth& make() {
        // On a second call the new synth is built before the old one is destroyed, and references
        // returned earlier become invalid.
        synth = std::make_unique<RecordingSynth>(&testing_support::testHost, ivorel::IvorelSynth::kNoEditor);
        synth->selected.clear();
        return *synth;
    }
    // The chooser answers with this path next time (a file in the installation when relative).
    void answer(const std::string& path) {
        // The script only reads this file, so an answer stays in force for later runs until it is
        // replaced or cancel removes it.
        std::ofstream(install.path("answer.txt")) << (path.empty() || path[0] == '/' ? path : install.path(path)) << "\n";
    }
    void cancel() { std::filesystem::remove(install.path("answer.txt")); }
    std::string chooserLog() {
        std::ifstream in(install.path("chooser.log"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int resumes() const { return testing_support::hostLog().wantMidi; }

    // Declared before synth, so the directory is destroyed after it.
    testing_support::TempInstall install;
    std::string home;
    std::unique_ptr<RecordingSynth> synth;

private:
    std::string savedHome_;
};

}  // namespace programs_test
