// Deterministic random inputs through the readers the fuzz targets cover,
// so every CI run exercises them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "programs/BankIO.h"
#include "programs/ControllerMap.h"
#include "programs/ProgramNames.h"
#include "tests/support/BankImages.h"

using namespace ivorel;
using namespace testing_support::bank_images;

// The bank carries over from round to round, so each image is written over what earlier ones left
// behind.
TEST(FuzzLike, RandomImagesThroughTheBankReaders) {
    std::mt19937 rng(1234);
    std::vector<ProgramRecord> bank(kNumPrograms);
    for (int round = 0; round < 200; ++round) {
        const std::size_t n = randomLength(rng);
        const std::vector<uint8_t> data = randomBytes(rng, n);
        // Reaches up to 999 bytes beyond the bank's end, so stores that must take nothing occur
        // beside ones that are cut.
        const std::size_t offset = rng() % (kBankBytes + 1000);
        const std::vector<uint8_t> before = bankBytes(bank.data());
        const std::size_t taken = storeRecordBytes(bank.data(), bank.size(), offset, data.data(), n);
        // The offset is tested first because the unsigned subtraction would wrap for an offset
        // beyond the end.
        const std::size_t expected = offset >= kBankBytes ? 0 : std::min<std::size_t>(n, kBankBytes - offset);
        ASSERT_EQ(taken, expected);
        const std::vector<uint8_t> after = bankBytes(bank.data());
        for (int r = 0; r < kNumPrograms; ++r) ASSERT_NE(std::memchr(bank[r].name, 0, 24), nullptr);
        // Outside the written range, only a forced terminator may differ.
        for (std::size_t i = 0; i < after.size(); i += 97) {
            if (i >= offset && i < offset + taken) continue;
            // Byte 23 of each 204-byte record is the last of its name field, for example i = 227
            // in record 1. A store that ends inside a name may still put a zero there.
            if (i % 204 == 23) continue;
            ASSERT_EQ(after[i], before[i]) << i;
        }
        int32_t map[kMapEntries];
        decodeControllerMap(data.data(), std::min<std::size_t>(n, 400), map);
        const std::string text(data.begin(), data.begin() + std::min<std::size_t>(n, 40));
        // 23 characters and a terminator fill the 24-byte name field.
        ASSERT_LE(generateName(bank.data(), static_cast<int>(offset % kNumPrograms), sampleSetShortName(text)).size(),
                  23u);
    }
}
