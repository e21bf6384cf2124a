/*
 * Drives opening and saving of banks and patches through the plug-in's session, with a chooser
 * script answering in place of a dialog. A test sets the path with answer() or takes it away with
 * cancel(), runs the operation, then compares the bank bytes, the files on disk, the reported
 * selections and the number of resumes. An answer stays in force until it is replaced, so several
 * operations can share one. Raw files are told apart by length: 204 bytes make one patch, 52224 a
 * block of 256 programs, 208896 a full bank of 1024.
 */
#include <limits>
#include <random>

#include "platform/settings/Settings.h"
#include "programs/BankIO.h"
#include "programs/PresetFiles.h"
#include "tests/core/plugin/ProgramsFixture.h"

using namespace ivorel;
using namespace programs_test;
namespace fs = std::filesystem;
namespace presets = ivorel::presets;

TEST_F(ProgramsTest, BankSavedThenOpenedComesBackByteForByte) {
    RecordingSynth& s = make();
    const std::vector<uint8_t> image = patternBank(7);
    s.instrument().bank().storeBytes(0, image.data(), image.size());

    answer("MyBank.bnk");
    // resumes() is a running count of the host's wantMidi requests, so only the difference across
    // one call means anything.
    int before = resumes();
    EXPECT_TRUE(s.session().saveBank());
    EXPECT_EQ(resumes(), before + 1);
    EXPECT_EQ(readBytes(install.path("MyBank.bnk")), image);
    // The script adds one line per run, so comparing the whole log also proves that the chooser
    // ran exactly once.
    EXPECT_EQ(chooserLog(), "save bank\n");

    // Different contents go in first, so the match below can only come from the file. The
    // temporary vector lives until the full expression ends, which keeps data() valid during the
    // call.
    s.instrument().bank().storeBytes(0, patternBank(8).data(), image.size());
    s.setProgram(700);
    // Drops whatever setProgram() recorded, leaving only the selections that the open itself
    // reports.
    s.selected.clear();
    before = resumes();
    EXPECT_TRUE(s.session().openBank());
    EXPECT_EQ(resumes(), before + 1);
    EXPECT_EQ(bankBytes(s.instrument().bank()), image);
    // Opening a bank reports program 1 and then program 0, in that order, and so ends on 0 even
    // though 700 was current.
    EXPECT_EQ(s.selected, (std::vector<int>{1, 0}));
    EXPECT_EQ(s.currentProgram(), 0);
}

TEST_F(ProgramsTest, SavingUnderSoundpackNamesWritesOneBlock) {
    RecordingSynth& s = make();
    s.instrument().bank().storeBytes(0, patternBank(3).data(), kBankBytes);
    // A digit from 0 to 3 after the soundpack name picks a block of 256 programs: 2 gives 2 * 256
    // = 512 as the first one. The numbers 12 and 7 name no block, so those files get all 1024
    // programs, as an ordinary name does.
    const struct {
        const char* file;
        int first, count;
    } cases[] = {
        {"IvorelSoundpack2.bnk", 512, 256}, {"IvorelSoundpack0.bnk", 0, 256}, {"IvorelSoundpack3.bnk", 768, 256},
        {"IvorelSoundpack12.bnk", 0, 1024}, {"MyBank.bnk", 0, 1024},          {"IvorelSoundpack7.bnk", 0, 1024},
    };
    for (const auto& c : cases) {
        answer(c.file);
        EXPECT_TRUE(s.session().saveBank()) << c.file;
        EXPECT_EQ(readBytes(install.path(c.file)), bankBytes(s.instrument().bank(), c.first, c.count)) << c.file;
    }
}

// A file of 256 * 204 = 52224 bytes counts as a bank by its length alone; its name plays no part.
// It fills programs 0 to 255, four groups of 64, and programs 256 to 1023 must keep their old
// bytes.
TEST_F(ProgramsTest, ShortBankFileReplacesTheFirstFourGroupsOnly) {
    RecordingSynth& s = make();
    s.instrument().bank().storeBytes(0, patternBank(1).data(), kBankBytes);
    const std::vector<uint8_t> before = bankBytes(s.instrument().bank());
    const std::vector<uint8_t> block = patternBank(2, 256);
    writeBytes(install.path("whatever.name"), block.data(), block.size());
    answer("whatever.name");
    // Program 300 lies outside the replaced block, yet opening still goes back to program 0.
    s.setProgram(300);
    EXPECT_TRUE(s.session().openBank());
    EXPECT_EQ(bankBytes(s.instrument().bank(), 0, 256), block);
    EXPECT_EQ(bankBytes(s.instrument().bank(), 256, 768),
              std::vector<uint8_t>(before.begin() + kBlockBytes, before.end()));
    EXPECT_EQ(s.currentProgram(), 0);
}

TEST_F(ProgramsTest, RefusedFilesChangeNothing) {
    RecordingSynth& s = make();
    s.instrument().bank().storeBytes(0, patternBank(5).data(), kBankBytes);
    s.setProgram(700);
    const std::vector<uint8_t> before = bankBytes(s.instrument().bank());
    // 1030 records are 210120 bytes, enough to cover the longest length tried below, 210000.
    const std::vector<uint8_t> junk = patternBank(9, 1030);
    struct Case {
        bool bank;
        std::size_t length;
    };
    // The bank lengths sit one byte to either side of the two accepted sizes, 52224 and 208896,
    // with a patch-sized 204 among them. The patch lengths surround 204 and include both bank
    // sizes, so neither kind of file passes for the other.
    const Case cases[] = {
        {true, 0},      {true, 1},  {true, 204},  {true, 52223}, {true, 52225},  {true, 208895},  {true, 208897},
        {true, 210000}, {false, 0}, {false, 203}, {false, 205},  {false, 52224}, {false, 208896},
    };
    for (const Case& c : cases) {
        writeBytes(install.path("file.bin"), junk.data(), c.length);
        answer("file.bin");
        s.selected.clear();
        const int r = resumes();
        EXPECT_FALSE(c.bank ? s.session().openBank() : s.session().openPatch()) << c.length;
        // A refusal still resumes the plug-in, exactly once.
        EXPECT_EQ(resumes(), r + 1);
        EXPECT_TRUE(s.selected.empty());
        EXPECT_EQ(s.currentProgram(), 700);
        EXPECT_EQ(bankBytes(s.instrument().bank()), before) << c.length;
    }
    // A chosen file that does not exist, or a folder.
    for (const char* p : {"missing.bnk", "."}) {
        // Both names are relative, so answer() puts the installation folder in front and "."
        // becomes that folder itself.
        answer(p);
        EXPECT_FALSE(s.session().openBank());
        EXPECT_FALSE(s.session().openPatch());
        EXPECT_EQ(bankBytes(s.instrument().bank()), before);
    }
}

// Whatever stops a file operation (the user cancels, the folder does not
// exist, the file selector library is missing or has no entries), all four
// fail alike: false, the host's resume still called for each, the bank and
// the installation untouched. Each case in an installation of its own.
enum class Stop { Cancelled, NoSuchFolder, NoSelectorLibrary, SelectorWithoutEntries };

// Joins the installation fixture with a Stop parameter. GoogleTest builds a new fixture object for
// each parameter, so a library removed in one case is back in place for the next.
class FailedFileOperation : public ProgramsTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(FailedFileOperation, ChangesNothing) {
    RecordingSynth& s = make();
    s.instrument().bank().storeBytes(0, patternBank(5).data(), kBankBytes);
    const std::vector<uint8_t> before = bankBytes(s.instrument().bank());
    switch (GetParam()) {
        // Without answer.txt the script exits with status 1 and prints no path. Removing a file
        // that was never written is no error for fs::remove.
        case Stop::Cancelled: cancel(); break;
        // An absolute path is passed on unchanged. Nothing creates its folders, and the last check
        // makes sure that saving did not either.
        case Stop::NoSuchFolder: answer(install.path("no/such/folder/x.bnk")); break;
        case Stop::NoSelectorLibrary:
            answer("MyBank.bnk");
            fs::remove(install.path("fs.so"));
            break;
        case Stop::SelectorWithoutEntries:
            answer("MyBank.bnk");
            fs::remove(install.path("fs.so"));
            // A file that exists but offers none of the selector's entries. The removal before it
            // is needed because copy_file throws when the target is already there.
            fs::copy_file("/bin/true", install.path("fs.so"));
            break;
    }
    const int r = resumes();
    EXPECT_FALSE(s.session().openBank());
    EXPECT_FALSE(s.session().saveBank());
    EXPECT_FALSE(s.session().openPatch());
    EXPECT_FALSE(s.session().savePatch());
    // Four operations, one resume each, although all of them failed.
    EXPECT_EQ(resumes(), r + 4);
    EXPECT_EQ(bankBytes(s.instrument().bank()), before);
    EXPECT_FALSE(fs::exists(install.path("MyBank.bnk")));
    EXPECT_FALSE(fs::exists(install.path("no")));
}

std::string stopName(const ::testing::TestParamInfo<Stop>& info) {
    // Indexed by the value of the enumerator, so the order must follow Stop. GoogleTest needs
    // these names to be unique and free of blanks.
    const char* const names[] = {"Cancelled", "NoSuchFolder", "NoSelectorLibrary", "SelectorWithoutEntries"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Stops, FailedFileOperation,
                         ::testing::Values(Stop::Cancelled, Stop::NoSuchFolder, Stop::NoSelectorLibrary,
                                           Stop::SelectorWithoutEntries),
                         stopName);

// A cancelled dialog forgets the path chosen last; each operation asked the chooser once.
TEST_F(ProgramsTest, CancelledDialogForgetsTheLatestPath) {
    RecordingSynth& s = make();
    answer("MyBank.bnk");
    ASSERT_TRUE(s.session().saveBank());  // leaves a LatestPath behind
    fs::remove(install.path("MyBank.bnk"));
    cancel();
    EXPECT_FALSE(s.session().openBank());
    EXPECT_FALSE(s.session().saveBank());
    EXPECT_FALSE(s.session().openPatch());
    EXPECT_FALSE(s.session().savePatch());
    // Starts as something other than empty, so the check cannot pass on a string that was simply
    // left alone.
    std::string latest = "x";
    platform::readSetting("LatestPath", latest);
    EXPECT_EQ(latest, "");
    // The script writes its log line before it looks for an answer, so the four cancelled runs
    // appear after the first, successful save.
    EXPECT_EQ(chooserLog(), "save bank\nopen bank\nsave bank\nopen patch\nsave patch\n");
}

TEST_F(ProgramsTest, PatchFilesLandInTheCurrentProgram) {
    RecordingSynth& s = make();
    s.instrument().bank().storeBytes(0, patternBank(4).data(), kBankBytes);
    s.setProgram(5);
    answer("one.fxp");
    EXPECT_TRUE(s.session().savePatch());
    // A saved patch is the bare record of the current program, the same bytes as its place in the
    // bank.
    EXPECT_EQ(readBytes(install.path("one.fxp")), bankBytes(s.instrument().bank(), 5, 1));

    // A patch whose name has no terminator: its first 23 characters.
    ProgramRecord rec;
    // Fills the whole field, leaving no byte for a terminator; the name read back must stop at 23
    // characters.
    std::memset(rec.name, 'N', sizeof rec.name);
    for (int i = 0; i < kNumStored; ++i) rec.values[i] = 0.01f * i;
    writeBytes(install.path("two.fxp"), &rec, sizeof rec);
    answer("two.fxp");
    s.setProgram(70);
    s.selected.clear();
    EXPECT_TRUE(s.session().openPatch());
    // Opening a patch reports programs 0 and 1 before it returns to 70, the program that received
    // the record.
    EXPECT_EQ(s.selected, (std::vector<int>{0, 1, 70}));
    EXPECT_EQ(std::string(s.instrument().bank().record(70).name), std::string(23, 'N'));
    EXPECT_EQ(std::memcmp(s.instrument().bank().record(70).values, rec.values, sizeof rec.values), 0);
    // Only values from kFirstProgramValue on become live parameters with a program. The memcmp
    // above covers the lower ones, which are stored in the record as well.
    for (int i = kFirstProgramValue; i < kNumStored; ++i) EXPECT_EQ(s.getParameter(i), rec.values[i]) << i;
    EXPECT_EQ(bankBytes(s.instrument().bank(), 5, 1), readBytes(install.path("one.fxp")));  // others untouched
}

// When the chosen file name holds one of the maintenance words, openBank() runs that command and
// returns false. None of these files exists, because only the name matters.
TEST_F(ProgramsTest, MaintenanceWordsRunTheirCommandInsteadOfOpening) {
    // Sample sets 0 "Grand-Bright" and 12 "EP-A" in the list.
    std::string list;
    for (int n = 0; n < 13; ++n)
        list += n == 0 ? "<Grand-Bright>" : n == 12 ? "<EP-A>" : "<Set" + std::to_string(n) + ">";
    install.writeText("sf.txt", list);
    RecordingSynth& s = make();
    for (int p = 0; p < kNumPrograms; ++p) {
        // Clears both values everywhere, so the programs set below are the only ones that use
        // sample set 12.
        s.instrument().bank().setValue(p, kMultisample, 0.f);
        s.instrument().bank().setValue(p, kEffType, 0.f);
    }
    s.instrument().bank().setValue(70, kMultisample, 12.f);
    s.instrument().bank().setValue(1023, kMultisample, 12.f);
    s.instrument().bank().setValue(1023, kEffType, 77.f);
    s.selected.clear();

    answer(install.path("countwaveforms12"));
    int r = resumes();
    EXPECT_FALSE(s.session().openBank());
    EXPECT_EQ(resumes(), r + 1);
    // The report goes to the home folder, which SetUp() has moved into the temporary installation.
    const std::vector<uint8_t> report = readBytes(home + "/qxOccurences.txt");
    // Groups and programs count from 0 with 64 programs to a group: 70 = 1 * 64 + 6 and 1023 = 15
    // * 64 + 63.
    EXPECT_EQ(std::string(report.begin(), report.end()), "G: 1\nP: 6\n\nG: 15\nP: 63\n\n");

    answer(install.path("changepatchnames.bnk"));
    EXPECT_FALSE(s.session().openBank());
    EXPECT_STREQ(s.instrument().bank().record(0).name, "Reso Grand");
    EXPECT_STREQ(s.instrument().bank().record(1).name, "Reso Bright");
    // Program 0 already has this name, so the later program gets a number behind it.
    EXPECT_STREQ(s.instrument().bank().record(2).name, "Reso Grand 2");
    EXPECT_STREQ(s.instrument().bank().record(18).name, "Soft Reso Grand");
    EXPECT_STREQ(s.instrument().bank().record(1023).name, "Dist EPTension");  // 1023 mod 18 = 15
    EXPECT_TRUE(s.selected.empty());

    s.instrument().bank().setValue(10, kMultisample, 60.f);  // soundpack 1
    answer(install.path("checkwaveforms"));
    EXPECT_FALSE(s.session().openBank());
    // Program 10 is in block 10 / 256 = 0, but set 60 belongs to soundpack 1. After the command,
    // the value 60 may stand only in programs 256 to 511.
    for (int p = 0; p < kNumPrograms; ++p)
        if (s.instrument().value(p, kMultisample) == 60.f) {
            EXPECT_EQ(p / 256, 1) << p;
        }
    EXPECT_TRUE(s.selected.empty());
}

namespace {

void writeFile(const std::string& path, const std::vector<uint8_t>& b) { writeBytes(path, b.data(), b.size()); }

}  // namespace

// Covers patches and banks wrapped in the standard fxp and fxb formats, whose headers make them
// longer than the raw files.
TEST_F(ProgramsTest, OpenPatchAndOpenBankTakeStandardFilesAndRefuseForeignOnes) {
    RecordingSynth& s = make();
    s.setProgram(9);
    const std::vector<uint8_t> patch = patchRecord("From a host", 0.75f);
    writeFile(install.path("host.fxp"), fxp(patch));
    answer("host.fxp");
    ASSERT_TRUE(s.session().openPatch()) << s.session().lastFileError();
    EXPECT_STREQ(s.instrument().bank().record(9).name, "From a host");
    EXPECT_EQ(s.session().currentValue(kAttack), 0.75f);

    const std::vector<uint8_t> bank = patternBank(5);
    writeFile(install.path("host.fxb"), fxb(bank));
    answer("host.fxb");
    ASSERT_TRUE(s.session().openBank()) << s.session().lastFileError();
    EXPECT_EQ(bankBytes(s.instrument().bank()), bank);

    // Refused files change nothing and say why.
    writeFile(install.path("other.fxb"), fxb(patternBank(6), 0x41424344));
    // This bank has valid contents but carries the id of a different plug-in, and that alone must
    // get it refused.
    answer("other.fxb");
    EXPECT_FALSE(s.session().openBank());
    EXPECT_NE(s.session().lastFileError().find("other.fxb: a preset of another plug-in"), std::string::npos)
        << s.session().lastFileError();
    std::vector<uint8_t> cut = fxp(patch);
    // Thirty bytes end inside the header, so the refusal must name the header and not the record.
    cut.resize(30);
    writeFile(install.path("cut.fxp"), cut);
    answer("cut.fxp");
    EXPECT_FALSE(s.session().openPatch());
    EXPECT_NE(s.session().lastFileError().find("truncated header"), std::string::npos) << s.session().lastFileError();
    EXPECT_EQ(bankBytes(s.instrument().bank()), bank);
}

TEST_F(ProgramsTest, RandomChunksAndBankFilesThroughThePlugin) {
    RecordingSynth& s = make();
    // The fixed seed yields the same lengths and bytes on every run, so a failing round can be
    // repeated.
    std::mt19937 rng(99);
    std::vector<float> l(128), r(128);
    float* out[2] = {l.data(), r.data()};
    for (int round = 0; round < 60; ++round) {
        const std::size_t n = randomLength(rng);
        std::vector<uint8_t> data = randomBytes(rng, n);
        const bool preset = rng() % 2;
        const int32 got = s.setChunk(data.empty() ? nullptr : data.data(), static_cast<int32>(n), preset);
        // setChunk() returns the number of bytes it took, at most one record or one bank: 1000
        // bytes give 204 as a preset and 1000 as a bank.
        ASSERT_EQ(got, static_cast<int32>(std::min<std::size_t>(n, preset ? 204 : kBankBytes)));
        // Rendering right after the load runs the engine on whatever values the random bytes
        // produced.
        s.processReplacing(nullptr, out, 128);
        // Every tenth round sends the same bytes through a file. One answer serves both calls, and
        // the length alone decides which of them accepts it.
        if (round % 10 == 0) {
            writeBytes(install.path("r.bnk"), data.data(), n);
            answer("r.bnk");
            EXPECT_EQ(s.session().openBank(), bankFileKind(n) != BankFileKind::Refused);
            EXPECT_EQ(s.session().openPatch(), n == 204);
            s.processReplacing(nullptr, out, 128);
        }
    }
}
