// The renderer with an installation that lacks files: the plug-in names what
// is missing on stderr, one line per set, and a render that is silent for
// want of them fails. Skipped while the plug-in library is not built yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/tools/ToolRunner.h"

namespace {

const std::string kBin = IVOREL_BIN_DIR;
const std::string kRender = IVOREL_RENDER_PATH;
const std::string kPlugin = kBin + "/Ivorel.so";

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// One zone over every key and velocity playing FILE.raw beside the descriptor.
std::string zone(const std::string& file) {
    return "<1><" + file +
           "><0><0><0>  <0><0><0><0><0><0><0><0><0><0><0><0>  <0><127><0><127>  "
           "<1.0><1.0><0.0><0.0>  <0><0><0>\n";
}

void writeSquare(const std::string& path) {
    std::vector<int16_t> s(22050);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (i / 50) % 2 ? 12000 : -12000;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
}

class MissingContent : public ::testing::Test {
protected:
    void TearDown() override { toolrun::removeTempFolder(dir); }
    void SetUp() override {
        if (!toolrun::fileExists(kPlugin)) GTEST_SKIP() << "the plug-in " << kPlugin << " is not built";
        dir = toolrun::tempFolder("ivorel-missing-test");
        ASSERT_FALSE(dir.empty());
        // Sets: 1 Full, 2 Hollow (its only sample gone), 3 Half (one of two
        // samples there), 4 Gone (no descriptor).
        install = dir + "/install";
        std::filesystem::create_directories(install + "/samples");
        writeText(install + "/sf.txt", "<Full><Hollow><Half><Gone>");
        writeText(install + "/Full.SF.txt", "<Full>\n<0.0>\n" + zone("samples/full") + "<<<end>");
        writeText(install + "/Hollow.SF.txt", "<Hollow>\n<0.0>\n" + zone("samples/hollow") + "<<<end>");
        writeText(install + "/Half.SF.txt",
                  "<Half>\n<0.0>\n" + zone("samples/half-a") + zone("samples/half-b") + "<<<end>");
        writeSquare(install + "/samples/full.raw");
        writeSquare(install + "/samples/half-b.raw");
        std::filesystem::create_directories(dir + "/empty");
    }
    toolrun::Result render(const std::string& folder, int set) {
        return toolrun::run({kRender, "--plugin", kPlugin, "--install", folder, "--quiet", "--set",
                             "Multisample=" + std::to_string(set), "--note", "60", "--length", "0.3", dir + "/out.wav"},
                            dir);
    }
    std::string dir, install;
};

TEST_F(MissingContent, EachLackingSetIsNamedOnceAndASilentRenderFails) {
    const struct {
        bool empty;  // the folder with no content at all
        int set;     // Multisample value: set number - 1
        int code;
        std::string says;  // the plug-in's line, "" for none
    } cases[] = {
        {false, 0, 0, ""},
        {true, 0, 1, "sample set 1: missing " + dir + "/empty/sf.txt"},
        {false, 1, 1, "sample set 2 (Hollow): missing " + install + "/samples/hollow.raw"},
        {false, 2, 0,
         "sample set 3 (Half): missing " + install + "/samples/half-a.raw (1 of its 2 sample files missing)"},
        {false, 3, 1, "sample set 4 (Gone): missing " + install + "/Gone.SF.txt"},
        {false, 40, 1, "sample set 41: not listed in " + install + "/sf.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.empty() ? "complete set" : c.says);
        const toolrun::Result r = render(c.empty ? dir + "/empty" : install, c.set);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.code, c.code) << r.err;
        const long lines = std::count(r.err.begin(), r.err.end(), '\n');
        if (c.says.empty()) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_NE(r.err.find("Ivorel: " + c.says + "\n"), std::string::npos) << r.err;
        // The plug-in's line, and the renderer's when the render came out silent.
        EXPECT_EQ(lines, c.code ? 2 : 1) << r.err;
        EXPECT_EQ(r.err.find("is silent") != std::string::npos, c.code != 0) << r.err;
    }
}

// Several instances (one per track) playing the same lacking set: one line.
TEST_F(MissingContent, ASetIsNamedOncePerProcess) {
    const std::vector<uint8_t> song = {'M', 'T',  'h', 'd',  0,    0,    0,   6,   0,   1,    0,    2,   0,  96,
                                       'M', 'T',  'r', 'k',  0,    0,    0,   12,  0,   0x90, 60,   100, 48, 0x80,
                                       60,  0,    0,   0xFF, 0x2F, 0,    'M', 'T', 'r', 'k',  0,    0,   0,  12,
                                       0,   0x91, 64,  100,  48,   0x81, 64,  0,   0,   0xFF, 0x2F, 0};
    std::ofstream(dir + "/two.mid", std::ios::binary).write(reinterpret_cast<const char*>(song.data()), song.size());
    const toolrun::Result r = toolrun::run({kRender, "--plugin", kPlugin, "--install", install, "--quiet", "--tracks",
                                            "--set", "Multisample=1", dir + "/two.mid", dir + "/out.wav"},
                                           dir);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

}  // namespace
