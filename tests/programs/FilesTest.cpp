/*
 * Runs the synth's open and save operations for banks and patches against real files in a
 * temporary install, with a scripted chooser giving the path. Each test fills the programs with a
 * pattern, sets the chooser's reply, calls the operation and compares bytes in memory or on disk.
 * Counts of resumes are taken before and after, since an operation has to resume once whether it
 * succeeds, is refused or is cancelled. The list in selected shows which programs were chosen
 * along the way.
 */
#include <limits>

#include "platform/settings/Settings.h"
#include "programs/BankIO.h"
#include "tests/programs/ProgramsFixture.h"

using namespace ivorel;
using namespace programs_test;
namespace fs = std::filesystem;

TEST_F(ProgramsTest, BankSavedThenOpenedComesBackByteForByte) {
    RecordingSynth& s = make();
    const std::vector<uint8_t> image = patternBank(7);
    std::memcpy(s.programs, image.data(), image.size());

    answer("MyBank.bnk");
    int before = resumes();
    EXPECT_TRUE(s.saveBank());
    EXPECT_EQ(resumes(), before + 1);
    EXPECT_EQ(readBytes(install.path("MyBank.bnk")), image);
    EXPECT_EQ(chooserLog(), "save bank\n");

    // Different contents and another current program are put in place first, so the match below
    // can come from nothing but the file.
    std::memcpy(s.programs, patternBank(8).data(), image.size());
    s.setProgram(700);
    s.selected.clear();
    before = resumes();
    EXPECT_TRUE(s.openBank());
    EXPECT_EQ(resumes(), before + 1);
    EXPECT_EQ(bankBytes(s.programs), image);
    // A successful open selects program 1 and then 0, so the bank starts from its first program
    // whatever was current before.
    EXPECT_EQ(s.selected, (std::vector<int>{1, 0}));
    EXPECT_EQ(s.currentProgram(), 0);
}

TEST_F(ProgramsTest, SavingUnderSoundpackNamesWritesOneBlock) {
    RecordingSynth& s = make();
    std::memcpy(s.programs, patternBank(3).data(), kBankBytes);
    // The digit picks the block, so 2 writes 256 programs from 2 * 256 = 512. Names with two
    // digits or a digit above 3 fall back to all 1024.
    const struct {
        const char* file;
        int first, count;
    } cases[] = {
        {"IvorelSoundpack2.bnk", 512, 256}, {"IvorelSoundpack0.bnk", 0, 256},  {"IvorelSoundpack3.bnk", 768, 256},
        {"IvorelSoundpack12.bnk", 0, 1024}, {"MyBank.bnk", 0, 1024},           {"IvorelSoundpack7.bnk", 0, 1024},
    };
    for (const auto& c : cases) {
        answer(c.file);
        EXPECT_TRUE(s.saveBank()) << c.file;
        EXPECT_EQ(readBytes(install.path(c.file)), bankBytes(s.programs, c.first, c.count)) << c.file;
    }
}

TEST_F(ProgramsTest, ShortBankFileReplacesTheFirstFourGroupsOnly) {
    RecordingSynth& s = make();
    std::memcpy(s.programs, patternBank(1).data(), kBankBytes);
    const std::vector<uint8_t> before = bankBytes(s.programs);
    // 256 records are 52224 bytes, the length of a block. The length alone decides, which is why
    // the file name here is a meaningless one.
    const std::vector<uint8_t> block = patternBank(2, 256);
    writeBytes(install.path("whatever.name"), block.data(), block.size());
    answer("whatever.name");
    s.setProgram(300);
    EXPECT_TRUE(s.openBank());
    EXPECT_EQ(bankBytes(s.programs, 0, 256), block);
    EXPECT_EQ(bankBytes(s.programs, 256, 768), std::vector<uint8_t>(before.begin() + kBlockBytes, before.end()));
    // Program 300 lies outside the replaced block, yet the current program still goes to 0.
    EXPECT_EQ(s.currentProgram(), 0);
}

TEST_F(ProgramsTest, RefusedFilesChangeNothing) {
    RecordingSynth& s = make();
    std::memcpy(s.programs, patternBank(5).data(), kBankBytes);
    s.setProgram(700);
    const std::vector<uint8_t> before = bankBytes(s.programs);
    // 1030 records are 210120 bytes, enough to cut the longest case, 210000, from.
    const std::vector<uint8_t> junk = patternBank(9, 1030);
    struct Case {
        bool bank;
        std::size_t length;
    };
    // For banks the lengths sit next to the two accepted ones; for patches they sit next to 204.
    // The last two are valid bank lengths, which must not open as a patch.
    const Case cases[] = {
        {true, 0},      {true, 1},      {true, 204},    {true, 52223},  {true, 52225},
        {true, 208895}, {true, 208897}, {true, 210000}, {false, 0},     {false, 203},
        {false, 205},   {false, 52224}, {false, 208896},
    };
    for (const Case& c : cases) {
        writeBytes(install.path("file.bin"), junk.data(), c.length);
        answer("file.bin");
        s.selected.clear();
        const int r = resumes();
        EXPECT_FALSE(c.bank ? s.openBank() : s.openPatch()) << c.length;
        EXPECT_EQ(resumes(), r + 1);
        EXPECT_TRUE(s.selected.empty());
        EXPECT_EQ(s.currentProgram(), 700);
        EXPECT_EQ(bankBytes(s.programs), before) << c.length;
    }
    // A chosen file that does not exist, or a folder.
    for (const char* p : {"missing.bnk", "."}) {
        // The "." names the install folder itself, a path that exists but cannot be read as a
        // file.
        answer(p);
        EXPECT_FALSE(s.openBank());
        EXPECT_FALSE(s.openPatch());
        EXPECT_EQ(bankBytes(s.programs), before);
    }
}

TEST_F(ProgramsTest, CancelledDialogReadsAndWritesNothing) {
    RecordingSynth& s = make();
    std::memcpy(s.programs, patternBank(5).data(), kBankBytes);
    const std::vector<uint8_t> before = bankBytes(s.programs);
    answer("MyBank.bnk");
    ASSERT_TRUE(s.saveBank());  // leaves a LatestPath behind
    // With the saved file gone, an operation that fell back on the path left from the save would
    // show itself by creating it again.
    fs::remove(install.path("MyBank.bnk"));
    cancel();
    const int r = resumes();
    EXPECT_FALSE(s.openBank());
    EXPECT_FALSE(s.saveBank());
    EXPECT_FALSE(s.openPatch());
    EXPECT_FALSE(s.savePatch());
    EXPECT_EQ(resumes(), r + 4);
    EXPECT_FALSE(fs::exists(install.path("MyBank.bnk")));
    EXPECT_EQ(bankBytes(s.programs), before);
    std::string latest = "x";
    platform::readSetting("LatestPath", latest);
    // Cancelling also empties the setting, so a later reader does not find the old path.
    EXPECT_EQ(latest, "");
    EXPECT_EQ(chooserLog(), "save bank\nopen bank\nsave bank\nopen patch\nsave patch\n");
}

TEST_F(ProgramsTest, SaveToAFileThatCannotBeCreatedFails) {
    RecordingSynth& s = make();
    // Saving does not create missing folders, so the first folder of this path must still be
    // absent afterwards.
    answer(install.path("no/such/folder/x.bnk"));
    const int r = resumes();
    EXPECT_FALSE(s.saveBank());
    EXPECT_FALSE(s.savePatch());
    EXPECT_EQ(resumes(), r + 2);
    EXPECT_FALSE(fs::exists(install.path("no")));
}

TEST_F(ProgramsTest, MissingSelectorLibraryFailsEveryOperation) {
    RecordingSynth& s = make();
    // The synth already exists when the library goes, so these failures show that the library is
    // looked for at each operation and not held from construction.
    fs::remove(install.path("fs.so"));
    answer("MyBank.bnk");
    const int r = resumes();
    EXPECT_FALSE(s.saveBank());
    EXPECT_FALSE(s.openBank());
    EXPECT_FALSE(s.savePatch());
    EXPECT_FALSE(s.openPatch());
    EXPECT_EQ(resumes(), r + 4);
    EXPECT_FALSE(fs::exists(install.path("MyBank.bnk")));
    // A library without the entries.
    fs::copy_file("/bin/true", install.path("fs.so"));
    EXPECT_FALSE(s.saveBank());
}

TEST_F(ProgramsTest, PatchFilesLandInTheCurrentProgram) {
    RecordingSynth& s = make();
    std::memcpy(s.programs, patternBank(4).data(), kBankBytes);
    s.setProgram(5);
    answer("one.fxp");
    EXPECT_TRUE(s.savePatch());
    // A patch file is the bare 204-byte record of the current program, with no header.
    EXPECT_EQ(readBytes(install.path("one.fxp")), bankBytes(s.programs, 5, 1));

    // A patch whose name has no terminator: its first 23 characters.
    ProgramRecord rec;
    std::memset(rec.name, 'N', sizeof rec.name);
    for (int i = 0; i < kNumStored; ++i) rec.values[i] = 0.01f * i;
    writeBytes(install.path("two.fxp"), &rec, sizeof rec);
    answer("two.fxp");
    s.setProgram(70);
    s.selected.clear();
    EXPECT_TRUE(s.openPatch());
    // Opening a patch selects 0 and 1 on the way and comes back to 70, the program that received
    // it.
    EXPECT_EQ(s.selected, (std::vector<int>{0, 1, 70}));
    EXPECT_EQ(std::string(s.programs[70].name), std::string(23, 'N'));
    EXPECT_EQ(std::memcmp(s.programs[70].values, rec.values, sizeof rec.values), 0);
    for (int i = 9; i < kNumStored; ++i) EXPECT_EQ(s.getParameter(i), rec.values[i]) << i;
    EXPECT_EQ(bankBytes(s.programs, 5, 1), readBytes(install.path("one.fxp")));  // others untouched
}

TEST_F(ProgramsTest, MaintenanceWordsRunTheirCommandInsteadOfOpening) {
    // Sample sets 0 "Grand-Bright" and 12 "EP-A" in the list.
    std::string list;
    // An entry's place in the list is the sample set number, so the fillers between 0 and 12 are
    // needed to put "EP-A" at 12.
    for (int n = 0; n < 13; ++n) list += n == 0 ? "<Grand-Bright>" : n == 12 ? "<EP-A>" : "<Set" + std::to_string(n) + ">";
    install.writeText("sf.txt", list);
    RecordingSynth& s = make();
    // Programs are put on set 0 first, so the two changed below are the only users of set 12 and
    // the count has a known answer.
    for (int p = 0; p < kNumPrograms; ++p) {
        s.programs[p].values[kMultisample] = 0.f;
        s.programs[p].values[kEffType] = 0.f;
    }
    s.programs[70].values[kMultisample] = 12.f;
    s.programs[1023].values[kMultisample] = 12.f;
    s.programs[1023].values[kEffType] = 77.f;
    s.selected.clear();

    answer(install.path("countwaveforms12"));
    int r = resumes();
    // False means that no bank was opened, although the command itself has run.
    EXPECT_FALSE(s.openBank());
    EXPECT_EQ(resumes(), r + 1);
    const std::vector<uint8_t> report = readBytes(home + "/qxOccurences.txt");
    // Groups hold 64 programs and both numbers start at 0: program 70 is 1 * 64 + 6 and program
    // 1023 is 15 * 64 + 63.
    EXPECT_EQ(std::string(report.begin(), report.end()), "G: 1\nP: 6\n\nG: 15\nP: 63\n\n");

    answer(install.path("changepatchnames.bnk"));
    EXPECT_FALSE(s.openBank());
    // The two halves of "Grand-Bright" name neighbouring programs, 0 and 1.
    EXPECT_STREQ(s.programs[0].name, "Reso Grand");
    EXPECT_STREQ(s.programs[1].name, "Reso Bright");
    EXPECT_STREQ(s.programs[2].name, "Reso Grand 2");
    EXPECT_STREQ(s.programs[18].name, "Soft Reso Grand");
    EXPECT_STREQ(s.programs[1023].name, "Dist EPTension");  // 1023 mod 18 = 15
    EXPECT_TRUE(s.selected.empty());

    // Program 10 lies in block 0, while set 60 belongs to block 1, programs 256 to 511. The check
    // has to move it there, or the loop below finds it at 10 / 256 = 0.
    s.programs[10].values[kMultisample] = 60.f;  // soundpack 1
    answer(install.path("checkwaveforms"));
    EXPECT_FALSE(s.openBank());
    for (int p = 0; p < kNumPrograms; ++p)
        if (s.programs[p].values[kMultisample] == 60.f) {
            EXPECT_EQ(p / 256, 1) << p;
        }
    EXPECT_TRUE(s.selected.empty());
}
