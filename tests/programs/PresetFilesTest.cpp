// Standard preset files (CcnK header with an opaque chunk) beside our own
// bare patch and bank files: unwrapping and refusals (the plug-in's Open
// Patch and Open Bank on them are in tests/core/plugin/FilesTest.cpp).
#include <gtest/gtest.h>

#include <cstring>

#include "programs/BankIO.h"
#include "programs/PresetFiles.h"
#include "tests/support/BankImages.h"

using namespace ivorel;
using namespace testing_support::bank_images;
namespace presets = ivorel::presets;

TEST(PresetFiles, StandardLayoutIsBigEndianWithTheChunkAtTheEnd) {
    const std::vector<uint8_t> chunk = patchRecord("Layout", 0.25f);
    const std::vector<uint8_t> f = fxp(chunk);
    // A 60-byte header precedes the one record of 204 bytes.
    ASSERT_EQ(f.size(), 60u + 204u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "CcnK");
    // The size leaves out the first four bytes and itself, so the 264-byte file stores 256, as
    // bytes 0, 0, 1, 0.
    EXPECT_EQ((f[4] << 24) | (f[5] << 16) | (f[6] << 8) | f[7], 264 - 8);  // bytes after the size field
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 12), "FPCh");
    EXPECT_EQ(std::string(f.begin() + 16, f.begin() + 20), "kvIr");
    // Only the lowest byte of the count is compared, which is enough while the number of
    // parameters stays below 256.
    EXPECT_EQ(f[27], kNumParams);
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[28]), "Wrapped");
    EXPECT_EQ((f[56] << 24) | (f[57] << 16) | (f[58] << 8) | f[59], 204);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), f.begin() + 60));

    const std::vector<uint8_t> b = fxb(patternBank(2));
    // The bank header is 160 bytes long, and the chunk is 1024 records of 204 bytes.
    ASSERT_EQ(b.size(), 160u + 208896u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FBCh");
    // 1024 does not fit in one byte: the last two bytes of the count are 4 and 0.
    EXPECT_EQ((b[26] << 8) | b[27], kNumPrograms);
}

TEST(PresetFiles, OwnFilesPassUnchangedAndStandardOnesUnwrap) {
    std::vector<uint8_t> image;
    std::string error;
    // The name is at the start of the record, so this bare patch begins with the same four bytes
    // as a wrapped file.
    const std::vector<uint8_t> patch = patchRecord("CcnK looks like a header", 0.1f);
    ASSERT_TRUE(presets::patchImage(patch, image, error)) << error;
    EXPECT_EQ(image, patch);  // a bare 204-byte record, whatever its name says
    ASSERT_TRUE(presets::patchImage(fxp(patch), image, error)) << error;
    EXPECT_EQ(image, patch);
    const std::vector<uint8_t> bank = patternBank(4);
    ASSERT_TRUE(presets::bankImage(fxb(bank), image, error)) << error;
    EXPECT_EQ(image, bank);
    // A single soundpack block is accepted as a bank too, and comes out at its own length without
    // being filled up to 1024 programs.
    const std::vector<uint8_t> block(bank.begin(), bank.begin() + kBlockBytes);
    ASSERT_TRUE(presets::bankImage(fxb(block), image, error)) << error;
    EXPECT_EQ(image, block);
}

TEST(PresetFiles, BadFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> patch = patchRecord("P", 0.f);
    std::vector<uint8_t> shortChunk = fxp(patch);
    // Leaves the full header and 140 of the 204 chunk bytes that it announces.
    shortChunk.resize(200);
    std::vector<uint8_t> longer = fxp(patch);
    // The header still announces 204 bytes, so the file is one byte longer than its chunk accounts
    // for.
    longer.push_back(0);
    std::vector<uint8_t> params = fxp(patch);
    // Changes only the type tag at offset 8; the sizes and the plug-in id stay valid, so the tag
    // alone must cause the refusal.
    std::memcpy(&params[8], "FxCk", 4);
    // Wrapped below, this gives a header that agrees with its chunk, so what is wrong is the
    // chunk's length for a patch.
    const std::vector<uint8_t> small(patch.begin(), patch.begin() + 100);
    const std::vector<uint8_t> whole = fxp(patch);
    // Ends inside the name field, which starts at 28, and so before the chunk length at 56.
    const std::vector<uint8_t> header(whole.begin(), whole.begin() + 40);
    // The reason is a part of the message that must appear somewhere in it. A foreign id is
    // reported as its four characters, 0x41424344 as 'ABCD'.
    struct Case {
        const char* what;
        bool bank;
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {"foreign plug-in", false, fxp(patch, 0x41424344), "another plug-in ('ABCD')"},
        {"wrong chunk size", false, fxp(small), "wrong chunk size (100 bytes)"},
        {"header cut short", false, header, "truncated header"},
        {"chunk cut short", false, shortChunk, "truncated chunk"},
        {"bytes after the chunk", false, longer, "wrong chunk size"},
        {"parameter list", false, params, "a parameter list"},
        {"bank as patch", false, fxb(patternBank(1)), "a bank file, not a patch"},
        {"patch as bank", true, fxp(patch), "a patch file, not a bank"},
        {"our patch as bank", true, patch, "a patch file, not a bank"},
        {"odd length", true, std::vector<uint8_t>(1000, 0), "not a bank file (1000 bytes)"},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that the last check can tell an untouched image from one that was
        // cleared or partly written on refusal.
        std::vector<uint8_t> image{1, 2, 3};
        std::string error;
        const bool ok = c.bank ? presets::bankImage(c.file, image, error) : presets::patchImage(c.file, image, error);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(image, (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }
}
