// Saves on a full disk, and folders or FIFOs where the instrument expects
// files: nothing earlier may be lost, nothing may block.
#include <functional>

#include "platform/settings/Settings.h"
#include "programs/BankIO.h"
#include "programs/ControllerMap.h"
#include "tests/support/HostileFiles.h"
#include "tests/core/plugin/ProgramsFixture.h"
#include "tests/support/InstrumentProbe.h"

using namespace ivorel;
using namespace programs_test;
using testing_support::SmallDisk;
namespace fs = std::filesystem;

TEST_F(ProgramsTest, SavesOnAFullDiskKeepTheEarlierFile) {
    // A disk of 1 MiB holds one old file with room to spare, and filling it takes little time.
    // Where it cannot be mounted the test is skipped, not failed.
    SmallDisk disk(install.path("disk"), 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    RecordingSynth& s = make();
    // The bank gets a different pattern from the old files below, so the old and new contents can
    // be told apart.
    s.instrument().bank().storeBytes(0, patternBank(1).data(), kBankBytes);
    s.setProgram(9);

    struct Case {
        const char* file;
        std::size_t oldBytes;
        bool (ivorel::Session::*save)();
        std::vector<uint8_t> (*expected)(const RecordingSynth&);
    };
    // The chosen file name decides what is saved: a plain bank name gets the whole bank, the
    // soundpack 1 name only the 256 programs from 256 on, and a patch just the current program, 9.
    const Case cases[] = {
        {"whole.bnk", kBankBytes, &ivorel::Session::saveBank,
         [](const RecordingSynth& r) { return bankBytes(r.instrument().bank()); }},
        {"IvorelSoundpack1.bnk", kBlockBytes, &ivorel::Session::saveBank,
         [](const RecordingSynth& r) { return bankBytes(r.instrument().bank(), 256, 256); }},
        {"one.fxp", kPatchBytes, &ivorel::Session::savePatch,
         [](const RecordingSynth& r) { return bankBytes(r.instrument().bank(), 9, 1); }},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> old = patternBank(77, 1024);
        const std::string path = disk.path(c.file);
        writeBytes(path, old.data(), c.oldBytes);
        const std::vector<uint8_t> oldBytes(old.begin(), old.begin() + static_cast<long>(c.oldBytes));
        ASSERT_TRUE(disk.fill());
        // This one answer serves both the failing save and the repeated save below.
        answer(path);
        EXPECT_FALSE((s.session().*c.save)()) << c.file;
        EXPECT_EQ(readBytes(path), oldBytes) << c.file;
        std::vector<std::string> expected{"filler", c.file};
        // The names are compared in sorted order, and capitals sort before small letters: the
        // soundpack file comes before "filler", the other two after it.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(disk.names(), expected) << "temporary file left behind";
        // With room again the same save goes through.
        fs::remove(disk.path("filler"));
        EXPECT_TRUE((s.session().*c.save)()) << c.file;
        EXPECT_EQ(readBytes(path), c.expected(s)) << c.file;
        fs::remove(path);
    }

    // The controller map, written when the instance closes.
    const std::string installRoot = install.root;
    // The path is switched while the instance is still alive, so the map it writes on closing is
    // aimed at the full disk.
    setenv("IVOREL_INSTALL_PATH", disk.path("").c_str(), 1);
    std::vector<uint8_t> oldMap(kMapFileBytes, 0x11);
    writeBytes(disk.path("cm.inf"), oldMap.data(), oldMap.size());
    ASSERT_TRUE(disk.fill());
    // Mapping controller 3 to parameter 20 gives the closing instance a change to save.
    InstrumentProbe::mapController(s.instrument(), 3, 20);
    synth.reset();
    EXPECT_EQ(readBytes(disk.path("cm.inf")), oldMap);
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"cm.inf", "filler"}));
    // The environment belongs to the whole process, so the small disk must not stay the
    // installation path.
    setenv("IVOREL_INSTALL_PATH", installRoot.c_str(), 1);
    fs::remove(disk.path("cm.inf"));
    fs::remove(disk.path("filler"));

    // The settings file: its other entries must survive a failed write.
    setenv("XDG_CONFIG_HOME", disk.path("").c_str(), 1);
    ASSERT_TRUE(platform::writeSetting("InstallPath", "/opt/ivorel"));
    const std::vector<uint8_t> oldIni = readBytes(platform::settingsFilePath());
    ASSERT_FALSE(oldIni.empty());
    ASSERT_TRUE(disk.fill());
    // The 3000-character value makes the new file much longer than the old one, so it cannot fit
    // into space the old one already had.
    EXPECT_FALSE(platform::writeSetting("LatestPath", std::string(3000, 'p')));
    EXPECT_EQ(readBytes(platform::settingsFilePath()), oldIni);
    std::vector<std::string> left;
    // Listing the folder shows that the failed write left no temporary file beside the settings.
    for (const auto& e : fs::directory_iterator(disk.path("Kalvo"))) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Ivorel.ini"});
    std::string value;
    EXPECT_TRUE(platform::readSetting("InstallPath", value));
    EXPECT_EQ(value, "/opt/ivorel");
    setenv("XDG_CONFIG_HOME", (installRoot + "/config").c_str(), 1);
}

TEST_F(ProgramsTest, OnlyRegularFilesAreReplaced) {
    // A folder (empty, so a plain remove would take it) and a FIFO under the
    // names the instrument writes.
    fs::create_directory(install.path("cm.inf"));
    // Closing the instance is what writes the map, so creating and destroying one is enough to try
    // the write against the folder.
    make();
    synth.reset();
    EXPECT_TRUE(fs::is_directory(install.path("cm.inf")));

    ASSERT_TRUE(testing_support::makeFifo(install.path("pipe.bnk")));
    fs::create_directory(install.path("folder.fxp"));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // A refusal has to leave the object itself in place, so the return value is checked first and
    // the file type afterwards.
    EXPECT_FALSE(replaceFileContents(install.path("pipe.bnk"), bytes, sizeof bytes));
    EXPECT_FALSE(replaceFileContents(install.path("folder.fxp"), bytes, sizeof bytes));
    EXPECT_EQ(fs::status(install.path("pipe.bnk")).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(install.path("folder.fxp")));
    EXPECT_TRUE(replaceFileContents(install.path("new.bnk"), bytes, sizeof bytes));
    EXPECT_EQ(readBytes(install.path("new.bnk")), std::vector<uint8_t>(bytes, bytes + 4));
}

// Opening a FIFO for reading normally waits until someone opens it for writing. Each case
// therefore runs under a time limit, with a FIFO standing where a file is expected.
TEST_F(ProgramsTest, FifosInPlaceOfFilesAreRefusedWithoutBlocking) {
    install.writeSineSet();
    struct Case {
        const char* name;  // replaced by a FIFO
        std::function<void()> run;
    };
    auto render = [](RecordingSynth& s) {
        std::vector<float> l(512), r(512);
        float* out[2] = {l.data(), r.data()};
        // Rendering is what makes the driver read the descriptor, so creating the synth alone
        // would not reach the FIFO.
        for (int b = 0; b < 4; ++b) s.processReplacing(nullptr, out, 512);
    };
    const Case cases[] = {
        {"sf.txt", [this] { make(); }},
        {"cm.inf", [this] { make(); }},
        {"MaxVoices.txt", [this] { EXPECT_EQ(make().instrument().engine().maxVoices(), 12u); }},
        {"IvorelSoundpack0.bnk", [this] { make(); }},
        {"Sine.SF.txt",  // the descriptor, read by the driver on the audio thread
         [&] {
             RecordingSynth& s = make();
             render(s);
             EXPECT_EQ(s.instrument().engine().zoneCount(), 0);
         }},
        {"pipe.bnk",
         [this] {
             RecordingSynth& s = make();
             answer("pipe.bnk");
             EXPECT_FALSE(s.session().openBank());
         }},
        {"pipe.fxp",
         [this] {
             RecordingSynth& s = make();
             answer("pipe.fxp");
             EXPECT_FALSE(s.session().openPatch());
         }},
        {"config/Kalvo/Ivorel.ini",
         [] {
             std::string v;
             EXPECT_FALSE(platform::readSetting("InstallPath", v));
             EXPECT_FALSE(platform::writeSetting("InstallPath", "/x"));
         }},
    };
    fs::create_directories(install.path("config/Kalvo"));
    for (const Case& c : cases) {
        const std::string path = install.path(c.name);
        fs::path saved = path + ".saved";
        // A real file of that name is moved aside and put back at the end of the pass, so the
        // following cases find the sample set complete.
        if (fs::exists(path)) fs::rename(path, saved);
        ASSERT_TRUE(testing_support::makeFifo(path)) << c.name;
        EXPECT_TRUE(testing_support::finishesInTime([&] { c.run(); }, {path})) << c.name << " blocked";
        // The path must still be a FIFO: a write that swapped in a regular file would fail here.
        EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo) << c.name;
        // The instance closes before the FIFO is removed, so what it writes on closing still meets
        // the FIFO and not the restored file.
        synth.reset();
        fs::remove(path);
        if (fs::exists(saved)) fs::rename(saved, path);
    }
}
