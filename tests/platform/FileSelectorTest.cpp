// The file-selector library on its own, loaded as the plug-in loads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fileselector/FileSelector.h"
#include "platform/settings/Settings.h"
#include "tests/support/TestInstall.h"

namespace fs = std::filesystem;
using platform::FileSelectorKind;

namespace {

class FileSelector : public ::testing::Test {
protected:
    void SetUp() override {
        bin = install.path("bin");
        fs::create_directories(bin);
        if (const char* p = std::getenv("PATH")) savedPath_ = p;
        ASSERT_TRUE(library.open(IVOREL_FS_LIBRARY));
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("IVOREL_FILE_CHOOSER");
    }
    // A chooser program made of shell built-ins only, so it runs with PATH
    // limited to our folder: logs its arguments one per line and prints the
    // contents of reply.txt (or exits 1 when there is none).
    std::string writeChooser(const std::string& name) {
        const std::string path = bin + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n"
                               "dir=${0%/*}\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/args.txt\"\n"
                               "[ -f \"$dir/reply.txt\" ] || exit 1\n"
                               "while IFS= read -r l; do printf '%s\\n' \"$l\"; done < \"$dir/reply.txt\"\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    void reply(const std::string& text) { std::ofstream(bin + "/reply.txt") << text; }
    std::string args() {
        std::ifstream in(bin + "/args.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string latest() {
        std::string v = "unset";
        platform::readSetting("LatestPath", v);
        return v;
    }
    int call(FileSelectorKind kind) {
        auto entry = reinterpret_cast<platform::FileSelectorEntry>(library.symbol(platform::fileSelectorEntry(kind)));
        EXPECT_NE(entry, nullptr);
        return entry ? entry() : -1;
    }

    testing_support::TempInstall install;
    platform::DynamicLibrary library;
    std::string bin;

private:
    std::string savedPath_;
};

}  // namespace

TEST_F(FileSelector, ScriptedChooserChosenAndCancelled) {
    setenv("IVOREL_FILE_CHOOSER", writeChooser("chooser").c_str(), 1);
    const struct {
        FileSelectorKind kind;
        const char* mode;
    } cases[] = {
        {FileSelectorKind::OpenPatch, "open\npatch\n"},
        {FileSelectorKind::SavePatch, "save\npatch\n"},
        {FileSelectorKind::OpenBank, "open\nbank\n"},
        {FileSelectorKind::SaveBank, "save\nbank\n"},
    };
    for (const auto& c : cases) {
        reply(install.path("some folder/My Bank.bnk") + "\n");
        EXPECT_EQ(call(c.kind), 1);
        EXPECT_EQ(latest(), install.path("some folder/My Bank.bnk"));
        EXPECT_EQ(args().substr(0, std::strlen(c.mode)), c.mode);

        fs::remove(bin + "/reply.txt");
        EXPECT_EQ(call(c.kind), 0);
        EXPECT_EQ(latest(), "");
    }
    // A reply of two lines, or none at all, counts as cancelled.
    reply("/a\n/b\n");
    EXPECT_EQ(call(FileSelectorKind::OpenBank), 0);
    EXPECT_EQ(latest(), "");
    reply("");
    EXPECT_EQ(call(FileSelectorKind::OpenBank), 0);
    EXPECT_EQ(latest(), "");
    // A path longer than a setting holds would come back cut: not taken.
    reply("/" + std::string(1100, 'p') + "\n");
    EXPECT_EQ(call(FileSelectorKind::SaveBank), 0);
    EXPECT_EQ(latest(), "");
    reply("/" + std::string(1022, 'p') + "\n");
    EXPECT_EQ(call(FileSelectorKind::SaveBank), 1);
    EXPECT_EQ(latest().size(), 1023u);
    // A chooser that does not exist.
    reply("/x.bnk\n");
    setenv("IVOREL_FILE_CHOOSER", install.path("nothing-here").c_str(), 1);
    EXPECT_EQ(call(FileSelectorKind::OpenBank), 0);
    EXPECT_EQ(latest(), "");
}

TEST_F(FileSelector, DesktopDialogsGetTheirArguments) {
    // Only our folder on PATH: a stand-in zenity is found first, then kdialog.
    setenv("PATH", bin.c_str(), 1);
    writeChooser("zenity");
    writeChooser("kdialog");
    reply("/home/u/x.bnk\n");
    EXPECT_EQ(call(FileSelectorKind::SaveBank), 1);
    EXPECT_EQ(latest(), "/home/u/x.bnk");
    const std::string z = args();
    EXPECT_NE(z.find("--file-selection\n"), std::string::npos);
    EXPECT_NE(z.find("--save\n"), std::string::npos);
    EXPECT_NE(z.find("*.bnk"), std::string::npos);
    EXPECT_EQ(z.find("--getsavefilename"), std::string::npos);

    fs::remove(bin + "/zenity");
    EXPECT_EQ(call(FileSelectorKind::OpenPatch), 1);
    const std::string k = args();
    EXPECT_NE(k.find("--getopenfilename\n"), std::string::npos);
    EXPECT_NE(k.find("*.fxp"), std::string::npos);

    // Each dialog lists the files of its operation, then all files; the open dialogs also
    // the standard preset files, which the instrument reads too.
    const struct {
        FileSelectorKind kind;
        const char* listed;
        const char* notListed;
    } types[] = {
        {FileSelectorKind::OpenBank, "*.bnk *.BNK *.fxb *.FXB", "fxp"},
        {FileSelectorKind::SaveBank, "*.bnk *.BNK", "fxb"},
        {FileSelectorKind::OpenPatch, "*.fxp *.FXP", "bnk"},
        {FileSelectorKind::SavePatch, "*.fxp *.FXP", "bnk"},
    };
    for (const char* program : {"kdialog", "zenity"}) {
        writeChooser(program);  // the only dialog program on PATH
        for (const auto& t : types) {
            call(t.kind);
            const std::string a = args();
            EXPECT_NE(a.find(t.listed), std::string::npos) << program << ": " << a;
            EXPECT_EQ(a.find(t.notListed), std::string::npos) << program << ": " << a;
            EXPECT_NE(a.find(program == std::string("zenity") ? "All files | *\n" : "*|All files"), std::string::npos)
                << program << ": " << a;
        }
        fs::remove(bin + "/" + program);
    }

    // No dialog program at all: nothing chosen.
    fs::remove(bin + "/kdialog");
    EXPECT_EQ(call(FileSelectorKind::OpenPatch), 0);
    EXPECT_EQ(latest(), "");
}

TEST_F(FileSelector, LibraryLoaderRefusesBareNamesAndMissingEntries) {
    platform::DynamicLibrary lib;
    EXPECT_FALSE(lib.open("fs.so"));  // would search the system's folders
    EXPECT_FALSE(lib.open(""));
    EXPECT_FALSE(lib.open(install.path("missing.so")));
    EXPECT_EQ(lib.symbol("kalvoOpenBankSelector"), nullptr);
    EXPECT_EQ(library.symbol("noSuchEntry"), nullptr);
    for (auto k : {FileSelectorKind::OpenPatch, FileSelectorKind::SavePatch, FileSelectorKind::OpenBank,
                   FileSelectorKind::SaveBank})
        EXPECT_NE(library.symbol(platform::fileSelectorEntry(k)), nullptr);
}
