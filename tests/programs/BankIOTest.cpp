/*
 * Checks the helpers behind loading and saving banks: judging a file by its length, writing raw
 * bytes into program records, and reading meaning from a save path. A record is 204 bytes, a
 * 24-byte name followed by 45 floats, and the byte offsets in the tests are built on that layout.
 * The path helpers return a block number or a command and need no file on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "programs/BankIO.h"

using namespace ivorel;

// A block is 256 records of 204 bytes, 52224 in all, and a whole bank is four blocks, 208896. One
// byte more or less is refused, and so is a single record or a double bank.
TEST(BankIO, OnlyTheTwoBankLengthsAreAccepted) {
    const struct {
        std::size_t bytes;
        BankFileKind kind;
    } cases[] = {
        {0, BankFileKind::Refused},      {1, BankFileKind::Refused},        {204, BankFileKind::Refused},
        {52223, BankFileKind::Refused},  {52224, BankFileKind::Block},      {52225, BankFileKind::Refused},
        {208895, BankFileKind::Refused}, {208896, BankFileKind::WholeBank}, {208897, BankFileKind::Refused},
        {417792, BankFileKind::Refused},
    };
    for (const auto& c : cases) EXPECT_EQ(bankFileKind(c.bytes), c.kind) << c.bytes;
}

// The field has 24 bytes, so an unterminated name loses its last character to the zero.
TEST(BankIO, NameWithoutTerminatorKeepsItsFirst23Characters) {
    ProgramRecord r;
    std::memset(r.name, 'A', sizeof r.name);
    terminateName(r);
    EXPECT_EQ(std::strlen(r.name), 23u);

    // A terminator anywhere in the field keeps the bytes after it as they are.
    std::memcpy(r.name, "Pad\0garbage-after-zero!!", 24);
    // The copied text fills all 24 bytes without its own terminator, so the last byte is '!' and
    // shows whether the call wrote there.
    terminateName(r);
    EXPECT_STREQ(r.name, "Pad");
    EXPECT_EQ(r.name[23], '!');
}

// The offset counts bytes from the start of the bank, so kPatchBytes is where record 1 begins. The
// result is the number of bytes written.
TEST(BankIO, StoreRecordBytesCopiesPartialFloatsAndClampsToTheBank) {
    std::vector<ProgramRecord> bank(3);
    for (auto& r : bank) {
        std::memset(r.name, 0, sizeof r.name);
        for (float& v : r.values) v = 0.25f;
    }
    // 25 bytes cover the name and the lowest byte of value 0 of record 1.
    std::vector<uint8_t> src(25, 0);
    std::memcpy(src.data(), "New", 4);
    src[24] = 0x11;
    EXPECT_EQ(storeRecordBytes(bank.data(), bank.size(), kPatchBytes, src.data(), src.size()), 25u);
    EXPECT_STREQ(bank[1].name, "New");
    uint32_t bits, old;
    const float quarter = 0.25f;
    std::memcpy(&bits, &bank[1].values[0], 4);
    std::memcpy(&old, &quarter, 4);
    // Only the lowest byte of the float changes; the other three keep the bits of 0.25.
    EXPECT_EQ(bits, (old & 0xffffff00u) | 0x11u);
    EXPECT_EQ(bank[1].values[1], 0.25f);
    EXPECT_EQ(bank[0].values[44], 0.25f);

    // Past the end of the bank nothing is written; a range over the end is cut.
    std::vector<uint8_t> big(3 * kPatchBytes + 50, 0);
    EXPECT_EQ(storeRecordBytes(bank.data(), bank.size(), 3 * kPatchBytes, big.data(), big.size()), 0u);
    // The bank ends at 3 * 204 = 612 and the write starts at 508, so 104 bytes fit.
    EXPECT_EQ(storeRecordBytes(bank.data(), bank.size(), 2 * kPatchBytes + 100, big.data(), big.size()), 104u);
    // A null bank or a null source writes nothing and returns 0.
    EXPECT_EQ(storeRecordBytes(nullptr, 3, 0, big.data(), 10), 0u);
    EXPECT_EQ(storeRecordBytes(bank.data(), 3, 0, nullptr, 10), 0u);
}

TEST(BankIO, StoreRecordBytesFromTheBankItselfIsACopy) {
    std::vector<ProgramRecord> bank(4);
    for (int r = 0; r < 4; ++r) {
        std::snprintf(bank[r].name, sizeof bank[r].name, "P%d", r);
        for (int i = 0; i < kNumStored; ++i) bank[r].values[i] = r * 100.f + i;
    }
    // Records 0..2 copied over records 1..3 (overlapping, forward).
    storeRecordBytes(bank.data(), 4, kPatchBytes, bank.data(), 3 * kPatchBytes);
    // A plain front-to-back copy would overwrite record 1 before reading it and carry "P0" through
    // to the end. Record 3 must hold the old record 2, whose value 7 is 2 * 100 + 7 = 207.
    EXPECT_STREQ(bank[3].name, "P2");
    EXPECT_EQ(bank[3].values[7], 207.f);
    EXPECT_STREQ(bank[1].name, "P0");
    EXPECT_EQ(bank[1].values[44], 44.f);
}

TEST(BankIO, SwapRecordsExchangesNamesAndValues) {
    ProgramRecord a{}, b{};
    std::strcpy(a.name, "Alpha");
    std::strcpy(b.name, "Beta");
    for (int i = 0; i < kNumStored; ++i) {
        a.values[i] = static_cast<float>(i);
        b.values[i] = -static_cast<float>(i);
    }
    swapRecords(a, b);
    EXPECT_STREQ(a.name, "Beta");
    EXPECT_STREQ(b.name, "Alpha");
    EXPECT_EQ(a.values[44], -44.f);
    EXPECT_EQ(b.values[44], 44.f);
}

// "IvorelSoundpack", one digit and ".bnk" make 20 characters, which are looked for at the very end
// of the path. The digit 0..3 is the block to save, and -1 stands for the whole bank.
TEST(BankIO, SoundpackNameRuleForSaving) {
    const struct {
        const char* path;
        int block;
    } cases[] = {
        {"/home/u/IvorelSoundpack2.bnk", 2},
        {"IvorelSoundpack0.bnk", 0},
        {"C:\\Banks\\IvorelSoundpack3.bnk", 3},
        {"/x/IvorelSoundpack4.bnk", -1},   // digit outside 0..3: whole bank
        {"/x/IvorelSoundpack12.bnk", -1},  // the stem is not 20 characters from the end
        {"/x/MyBank.bnk", -1},
        {"/x/ivorelsoundpack1.bnk", -1},  // exact case only
        {"/x/IvorelSoundpack1.bank", -1},
        {"Soundpack1.bnk", -1},  // shorter than 20 characters
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(soundpackSaveBlock(c.path), c.block) << c.path;
}

// The words are found anywhere in the path. Only countwaveforms reads a number, taken directly
// after the word: leading spaces and a sign are accepted, reading stops at the first other
// character, no digits give 0, and a value too large stops at 2147483647.
TEST(BankIO, MaintenanceWordsInOrderWithTheirNumber) {
    using K = MaintenanceCommand;
    const struct {
        const char* path;
        K::Kind kind;
        int number;
    } cases[] = {
        {"/home/u/Banks/MyBank.bnk", K::None, 0},
        {"/tmp/changepatchnames", K::ChangeProgramNames, 0},
        {"/tmp/x-checkwaveforms.bnk", K::CheckWaveforms, 0},
        {"/tmp/countwaveforms12", K::CountWaveforms, 12},
        {"/tmp/countwaveforms12.bnk", K::CountWaveforms, 12},
        {"/tmp/countwaveforms  -3", K::CountWaveforms, -3},
        {"/tmp/countwaveforms", K::CountWaveforms, 0},
        {"/tmp/countwaveforms.bnk", K::CountWaveforms, 0},
        {"/tmp/countwaveforms99999999999999", K::CountWaveforms, 2147483647},
        {"/tmp/CountWaveforms12", K::None, 0},  // exact case
        // Tested in order: the first word wins wherever it stands.
        {"/countwaveforms5/checkwaveforms/changepatchnames", K::ChangeProgramNames, 0},
        {"/countwaveforms5/checkwaveforms", K::CheckWaveforms, 0},
    };
    for (const auto& c : cases) {
        const MaintenanceCommand m = findMaintenanceCommand(c.path);
        EXPECT_EQ(m.kind, c.kind) << c.path;
        EXPECT_EQ(m.number, c.number) << c.path;
    }
}
