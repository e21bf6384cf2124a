/*
 * Writes numbered soundpack files into a temporary installation, starts a synth there and checks
 * which 256-program block of the bank each file ended up in. Files are packed in order behind the
 * base file 0, without gaps, and without that file the bank keeps its default programs. A second
 * test covers a short file and the limits on where a file may be placed.
 */
#include "programs/BankIO.h"
#include "tests/core/plugin/ProgramsFixture.h"

using namespace ivorel;
using namespace programs_test;

namespace {
// A soundpack file whose records are named "Pack<n>-<i>".
void writePack(const testing_support::TempInstall& install, int n, int records = 256) {
    std::vector<ProgramRecord> recs(records);
    for (int i = 0; i < records; ++i) {
        // Zeroing the whole record leaves every value but the cutoff at 0 and fills the rest of
        // the name with terminators.
        std::memset(&recs[i], 0, sizeof recs[i]);
        std::snprintf(recs[i].name, sizeof recs[i].name, "Pack%d-%d", n, i);
        recs[i].values[kCutoff] = 0.1f * n;
    }
    writeBytes(install.path("IvorelSoundpack" + std::to_string(n) + ".bnk"), recs.data(), records * sizeof recs[0]);
}
}  // namespace

TEST_F(ProgramsTest, SoundpacksFillConsecutiveBlocks) {
    const struct {
        // The position in the bank follows the order of the files present, not their number: with
        // 0 and 2, pack 2 starts at program 256 and program 512 keeps its default name.
        std::vector<int> packs;
        const char* block0;
        const char* block1;
        const char* block2;
        const char* block3;
        bool ok;
    } cases[] = {
        {{0, 1, 2, 3}, "Pack0-0", "Pack1-0", "Pack2-0", "Pack3-0", true},
        {{0}, "Pack0-0", "Ivorel 257", "Ivorel 513", "Ivorel 769", true},
        {{0, 2}, "Pack0-0", "Pack2-0", "Ivorel 513", "Ivorel 769", true},
        {{0, 1, 3}, "Pack0-0", "Pack1-0", "Pack3-0", "Ivorel 769", true},
        {{1, 2, 3}, "Ivorel 1", "Ivorel 257", "Ivorel 513", "Ivorel 769", false},  // no base file
        {{}, "Ivorel 1", "Ivorel 257", "Ivorel 513", "Ivorel 769", false},
    };
    for (const auto& c : cases) {
        // The cases share one installation, so files left by the case before have to go first.
        for (int n = 0; n < 4; ++n)
            std::filesystem::remove(install.path("IvorelSoundpack" + std::to_string(n) + ".bnk"));
        for (int n : c.packs) writePack(install, n);
        IvorelSynth& s = make();
        SCOPED_TRACE(c.packs.size());
        EXPECT_STREQ(s.instrument().bank().record(0).name, c.block0);
        EXPECT_STREQ(s.instrument().bank().record(256).name, c.block1);
        EXPECT_STREQ(s.instrument().bank().record(512).name, c.block2);
        EXPECT_STREQ(s.instrument().bank().record(768).name, c.block3);
        EXPECT_EQ(s.currentProgram(), 0);
        for (int n = 1; n <= 3; ++n) {
            const bool present = std::find(c.packs.begin(), c.packs.end(), n) != c.packs.end();
            // Presence is reported by file number and does not depend on loading: 1, 2 and 3 count
            // as installed even in the case without a base file.
            EXPECT_EQ(s.session().soundpackInstalled(n), present) << n;
        }
        EXPECT_EQ(s.session().loadSoundpacks(), c.ok);
        if (!c.ok) {
            EXPECT_STREQ(s.instrument().bank().record(1023).name, "Ivorel 1024");
            for (int p : {0, 500, 1023})
                for (int i = 0; i < 3; ++i) EXPECT_EQ(s.instrument().value(p, i), 0.f);
        }
        synth.reset();
    }
}

TEST_F(ProgramsTest, ShortSoundpackFileFillsOnlyItsRecords) {
    writePack(install, 0);
    writePack(install, 1, 10);
    IvorelSynth& s = make();
    // Ten records fill programs 256 to 265. Program 266 keeps its default name, which counts from
    // 1 and so reads 267.
    EXPECT_STREQ(s.instrument().bank().record(256 + 9).name, "Pack1-9");
    EXPECT_STREQ(s.instrument().bank().record(256 + 10).name, "Ivorel 267");
    // Unfilled programs hold the plain default sound.
    EXPECT_EQ(s.instrument().value(600, kSustain), 1.f);
    EXPECT_EQ(s.instrument().value(600, kCutoff), 1.f);
    EXPECT_EQ(s.instrument().value(600, kVol), 0.5f);
    EXPECT_EQ(s.instrument().value(600, kEffMix), 0.f);
    // Starts of -1 and 1024 lie just outside the bank, and pack 2 has no file here; all three
    // calls are refused.
    EXPECT_FALSE(s.session().loadSoundpackBank(0, -1));
    EXPECT_FALSE(s.session().loadSoundpackBank(0, 1024));
    EXPECT_FALSE(s.session().loadSoundpackBank(2, 0));
    // A file placed at the last block start cannot run past the bank.
    EXPECT_TRUE(s.session().loadSoundpackBank(0, 1000));
    // From start 1000 the bank has room for 24 records, so the last program gets record 23.
    EXPECT_STREQ(s.instrument().bank().record(1023).name, "Pack0-23");
}
