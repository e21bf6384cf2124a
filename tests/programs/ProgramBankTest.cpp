// The program bank on its own, with files by path: no plug-in object, no
// file selector, no dialogs.
#include "programs/ProgramBank.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "programs/BankIO.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;

namespace {

// Binary mode and stream buffer iterators keep every byte, blanks and line ends included. A file
// that cannot be opened gives an empty vector, which then differs from the records it is compared
// with.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads on from the first record as raw memory, so the records must lie next to each other.
// Nothing checks the range: first + count must not exceed kNumPrograms.
std::vector<uint8_t> recordBytes(const ProgramBank& bank, int first, int count) {
    const auto* b = reinterpret_cast<const uint8_t*>(&bank.record(first));
    return std::vector<uint8_t>(b, b + count * kPatchBytes);
}

// Every program a distinct name and distinct values.
void fillDistinct(ProgramBank& bank, float salt) {
    // The salt tells two banks apart. With 0.5, program 300 is named "P300/0.5" and its value 2 is
    // set to 0.5 + 0.3 + 0.00002 = 0.80002. The steps for i stay below the 0.001 between programs,
    // so a value stored under the wrong program or index shows up.
    for (int p = 0; p < kNumPrograms; ++p) {
        char name[24];
        std::snprintf(name, sizeof name, "P%d/%g", p, salt);
        bank.setName(p, name);
        for (int i = 0; i < kNumStored; ++i) bank.setValue(p, i, salt + p * 0.001f + i * 0.00001f);
    }
}

}  // namespace

TEST(ProgramBank, StartsWithTheDefaultSoundAndReadsBackWhatIsSet) {
    auto bank = std::make_unique<ProgramBank>();
    EXPECT_STREQ(bank->record(0).name, "Ivorel 1");
    // Default names count from 1, so index 1023 carries 1024.
    EXPECT_STREQ(bank->record(1023).name, "Ivorel 1024");
    EXPECT_EQ(bank->value(7, kSustain), 1.f);
    EXPECT_EQ(bank->value(7, kVol), 0.5f);
    bank->setValue(7, kVol, 0.25f);
    EXPECT_EQ(bank->value(7, kVol), 0.25f);
    // The neighbour keeps its default, so the write went to program 7 alone.
    EXPECT_EQ(bank->value(8, kVol), 0.5f);
}

TEST(ProgramBank, BankAndPatchFilesComeBackByteForByte) {
    testing_support::TempInstall dir;
    auto saved = std::make_unique<ProgramBank>();
    fillDistinct(*saved, 0.5f);
    std::string error;
    ASSERT_TRUE(saved->saveBank(dir.path("all.bnk"), error)) << error;
    // A bank file is the records' memory with no header, so it can be compared directly.
    EXPECT_EQ(fileBytes(dir.path("all.bnk")), recordBytes(*saved, 0, kNumPrograms));
    ASSERT_TRUE(saved->savePatch(dir.path("one.pat"), 300, error)) << error;
    EXPECT_EQ(fileBytes(dir.path("one.pat")), recordBytes(*saved, 300, 1));
    // A name of a soundpack gets that block only.
    ASSERT_TRUE(saved->saveBank(dir.path("IvorelSoundpack2.bnk"), error)) << error;
    // The digit in the file name selects the block: 2 stands for programs 512 to 767.
    EXPECT_EQ(fileBytes(dir.path("IvorelSoundpack2.bnk")),
              recordBytes(*saved, 2 * kProgramsPerBlock, kProgramsPerBlock));

    auto opened = std::make_unique<ProgramBank>();
    ASSERT_TRUE(opened->openBank(dir.path("all.bnk"), error)) << error;
    EXPECT_EQ(recordBytes(*opened, 0, kNumPrograms), recordBytes(*saved, 0, kNumPrograms));

    auto patched = std::make_unique<ProgramBank>();
    // Taken before opening, so that the programs around the target can be compared with it
    // afterwards.
    const std::vector<uint8_t> before = recordBytes(*patched, 0, kNumPrograms);
    ASSERT_TRUE(patched->openPatch(dir.path("one.pat"), 5, error)) << error;
    // The patch was saved from program 300 and goes into 5: the caller chooses the target, and the
    // name moves along with the values.
    EXPECT_EQ(recordBytes(*patched, 5, 1), recordBytes(*saved, 300, 1));
    EXPECT_EQ(recordBytes(*patched, 0, 5), std::vector<uint8_t>(before.begin(), before.begin() + 5 * kPatchBytes));
    EXPECT_EQ(recordBytes(*patched, 6, kNumPrograms - 6),
              std::vector<uint8_t>(before.begin() + 6 * kPatchBytes, before.end()));

    // A soundpack block lands from `first` on.
    auto packed = std::make_unique<ProgramBank>();
    // The target is independent of the digit in the name: block 2, programs 512 to 767, is stored
    // at 256 to 511 here.
    ASSERT_TRUE(packed->openSoundpack(dir.path("IvorelSoundpack2.bnk"), 256));
    EXPECT_EQ(recordBytes(*packed, 256, kProgramsPerBlock), recordBytes(*saved, 512, kProgramsPerBlock));
    // Programs in front of the target keep their default sound.
    EXPECT_STREQ(packed->record(0).name, "Ivorel 1");
}

// The operations the instrument's callers use on records: names, images
// stored at a byte offset, copies and exchanges.
TEST(ProgramBank, NamesImagesCopiesAndExchanges) {
    auto bank = std::make_unique<ProgramBank>();
    fillDistinct(*bank, 0.75f);

    // A long name keeps 23 characters; a short one ends at its terminator
    // and leaves the rest of the field as it was.
    bank->setName(4, std::string(30, 'L'));
    EXPECT_EQ(std::string(bank->record(4).name), std::string(23, 'L'));
    bank->setName(4, "ab");
    // Bytes 0 to 2 are "ab" and its terminator, bytes 3 to 22 still hold 20 letters of the long
    // name, and byte 23 is the old terminator. Together they make the 24 bytes of the field.
    EXPECT_EQ(std::string(bank->record(4).name, sizeof(ProgramRecord::name)),
              std::string("ab\0", 3) + std::string(20, 'L') + std::string(1, '\0'));

    // An image stored near the end is cut at the bank's end; a name it fills
    // without a terminator gets one.
    std::vector<uint8_t> image(3 * kPatchBytes, 'n');
    // The last record starts at 1023 * 204 = 208692, so only 204 of the image's 612 bytes fit.
    const std::size_t last = (kNumPrograms - 1) * kPatchBytes;
    EXPECT_EQ(bank->storeBytes(last, image.data(), image.size()), kPatchBytes);
    // The image has no zero byte at all, so the terminator in byte 23 must come from storeBytes
    // itself.
    EXPECT_EQ(std::string(bank->record(kNumPrograms - 1).name), std::string(23, 'n'));
    // An offset exactly at the bank's end is already outside and takes nothing.
    EXPECT_EQ(bank->storeBytes(kBankBytes, image.data(), image.size()), 0u);

    std::vector<ProgramRecord> copy(2);
    bank->copyRecords(10, 2, copy.data());
    const auto* copied = reinterpret_cast<const uint8_t*>(copy.data());
    EXPECT_EQ(std::vector<uint8_t>(copied, copied + 2 * kPatchBytes), recordBytes(*bank, 10, 2));

    // Both records are copied before the exchange, since comparing them with each other afterwards
    // would not show whether they had changed places.
    const std::vector<uint8_t> two = recordBytes(*bank, 2, 1), nine = recordBytes(*bank, 9, 1);
    bank->swapPrograms(2, 9);
    EXPECT_EQ(recordBytes(*bank, 2, 1), nine);
    EXPECT_EQ(recordBytes(*bank, 9, 1), two);
    const std::vector<uint8_t> before = recordBytes(*bank, 0, kNumPrograms);
    // Covers a bad first index, a bad second one and both at once. Valid indices run from 0 to
    // 1023, and one bad index is enough to make the call do nothing.
    for (const auto& [a, b] : {std::pair{-1, 3}, std::pair{3, kNumPrograms}, std::pair{kNumPrograms, -1}}) {
        bank->swapPrograms(a, b);
        EXPECT_EQ(recordBytes(*bank, 0, kNumPrograms), before) << a << " " << b;
    }
}

TEST(ProgramBank, RefusedFilesChangeNothingAndSayWhy) {
    testing_support::TempInstall dir;
    dir.writeText("short.bnk", std::string(1000, 'x'));
    // The length is right for a bank but not for the patch this file is opened as.
    dir.writeText("patch-of-bank.pat", std::string(kBankBytes, 'x'));
    // A directory with a bank file's name exists but can be neither read nor written as a file. It
    // serves the open case below and the save at the end.
    std::filesystem::create_directories(dir.path("folder.bnk"));
    struct Case {
        const char* file;
        bool patch;
        const char* errorStart;
    };
    const Case cases[] = {
        {"missing.bnk", false, "cannot read missing.bnk"},
        {"folder.bnk", false, "cannot read folder.bnk"},
        {"short.bnk", false, "short.bnk: "},
        {"missing.pat", true, "cannot read missing.pat"},
        {"patch-of-bank.pat", true, "patch-of-bank.pat: "},
    };
    for (const Case& c : cases) {
        // A new bank for each case keeps a change made by one refusal from showing up in the next.
        auto bank = std::make_unique<ProgramBank>();
        fillDistinct(*bank, 0.25f);
        const std::vector<uint8_t> before = recordBytes(*bank, 0, kNumPrograms);
        std::string error;
        const bool ok = c.patch ? bank->openPatch(dir.path(c.file), 3, error) : bank->openBank(dir.path(c.file), error);
        EXPECT_FALSE(ok) << c.file;
        // Searching backwards from position 0 can only match at the very start, so this tests a
        // prefix. The expected messages name the file without its directory.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.file << ": " << error;
        EXPECT_EQ(recordBytes(*bank, 0, kNumPrograms), before) << c.file;
    }
    std::string error;
    auto bank = std::make_unique<ProgramBank>();
    EXPECT_FALSE(bank->saveBank(dir.path("folder.bnk"), error));
    EXPECT_EQ(error, "cannot write folder.bnk");
}

// A new program takes the parameter table's initial column.
TEST(ParameterTable, NewProgramsTakeTheInitialColumn) {
    auto bank = std::make_unique<ProgramRecord[]>(kNumPrograms);
    fillDefaultPrograms(bank.get());
    // The first, one in the middle and the last program stand for the whole bank.
    for (int p : {0, 517, kNumPrograms - 1})
        for (int i = 0; i < kNumStored; ++i) {
            EXPECT_EQ(bank[p].values[i], kParameterTable[i].initial) << parameterName(i);
            // For parameters that are not part of the sound the table's initial value must itself
            // be zero, so a new program has 0 there.
            if (!isSoundParameter(i)) {
                EXPECT_EQ(bank[p].values[i], 0.f) << parameterName(i);
            }
        }
    EXPECT_STREQ(bank[517].name, "Ivorel 518");
}
