/*
 * Pins down which soundpack owns a sample set number, how programs are exchanged into their
 * owner's block of 256, and the text that lists where a set is used. The exchange draws its
 * partners from a seeded random sequence, so the first tests fix the owner ranges, the draws and
 * the offsets made from them. The later tests build a bank in which every program uses one set,
 * change a few programs and compare the result. Seed 1 has to stay the same there, because the
 * expected positions follow from its first draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "programs/Maintenance.h"

using namespace ivorel;

TEST(Maintenance, SampleSetOwnerTable) {
    const struct {
        float v;
        int owner;
    } cases[] = {
        {0, 0},     {56, 0},     {30.5f, 0},
        {57, 1},    {71, 1},     {91, 1},
        {99, 1},    {72, 2},     {81, 2},
        {100, 2},   {110, 2},    {82, 3},
        {90, 3},    {111, 3},    {120, 3},
        {60.5f, 1}, {56.5f, -1}, {71.5f, -1},
        {121, -1},  {-1, -1},    {std::numeric_limits<float>::quiet_NaN(), -1},
    };
    // Ranges include their ends and the fractions between them: 60.5 belongs to 1, while 56.5 lies
    // between 56 and 57 and has no owner. Values outside the ranges and NaN give -1 as well.
    for (const auto& c : cases) EXPECT_EQ(sampleSetOwner(c.v), c.owner) << c.v;
}

TEST(Maintenance, RandomSequenceAndPartnerOffsets) {
    MaintenanceRandom r(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected) EXPECT_EQ(r.next(), e);
    EXPECT_EQ(partnerOffset(0), 0);
    // The expected offsets fit draw * 254 / 32768 rounded down: 129 * 254 = 32766 still gives 0,
    // and 130 * 254 = 33020 gives 1.
    EXPECT_EQ(partnerOffset(129), 0);
    EXPECT_EQ(partnerOffset(130), 1);
    EXPECT_EQ(partnerOffset(32767), 253);  // never 254: the last two programs of a block stay out
    EXPECT_EQ(partnerOffset(41), 0);
    EXPECT_EQ(partnerOffset(18467), 143);
}

namespace {
std::vector<ProgramRecord> bankOfSets(float set) {
    std::vector<ProgramRecord> bank(kNumPrograms);
    for (int p = 0; p < kNumPrograms; ++p) {
        std::memset(&bank[p], 0, sizeof bank[p]);
        std::snprintf(bank[p].name, sizeof bank[p].name, "P%d", p);
        bank[p].values[kMultisample] = set;
        bank[p].values[kCutoff] = static_cast<float>(p);  // identifies the record
    }
    return bank;
}
}  // namespace

TEST(Maintenance, CheckWaveformsMovesProgramsIntoTheirSoundpackBlock) {
    auto bank = bankOfSets(3);
    bank[10].values[kMultisample] = 60;     // soundpack 1, in block 0
    bank[300].values[kMultisample] = 75;    // soundpack 2, in block 1
    bank[700].values[kMultisample] = 115;   // soundpack 3, in block 2
    bank[260].values[kMultisample] = 95;    // soundpack 1, already home: stays
    bank[20].values[kMultisample] = 71.5f;  // between ranges: stays
    MaintenanceRandom random(1);
    const CheckWaveformsResult res = checkWaveformsInBank(bank.data(), random);
    // Programs 10, 300 and 700 count. Program 260 is in its block already, and 20 has no owner.
    EXPECT_EQ(res.recorded, 3);
    EXPECT_EQ(res.moved, 3);
    for (int p = 0; p < kNumPrograms; ++p) {
        const int owner = sampleSetOwner(bank[p].values[kMultisample]);
        // Programs of owner 0 may be in any block; the partners using set 3 end up at 10, 300 and
        // 700.
        if (owner >= 1) {
            EXPECT_EQ(p / 256, owner) << p;
        }
    }
    EXPECT_EQ(bank[260].values[kCutoff], 260.f);
    EXPECT_EQ(bank[20].values[kCutoff], 20.f);
    // The first draw, 41, gives offset 0: program 10 and program 256 change places.
    EXPECT_EQ(bank[256].values[kCutoff], 10.f);
    // The whole record changes place, so the name and the cutoff must agree on where it came from.
    EXPECT_EQ(bank[10].values[kCutoff], 256.f);
    EXPECT_STREQ(bank[10].name, "P256");
    EXPECT_STREQ(bank[256].name, "P10");
}

TEST(Maintenance, CheckWaveformsLeavesAProgramWhenItsBlockOffersNoPartner) {
    auto bank = bankOfSets(3);
    // The first 254 programs of block 3 all use soundpack sets (the last two
    // do not count as partners), so a program of soundpack 3 elsewhere stays.
    for (int p = 768; p < 768 + 254; ++p) bank[p].values[kMultisample] = 85;
    // Set 112 belongs to soundpack 3, so only a partner among programs 768 to 1021 would do, and
    // those are all at home with set 85.
    bank[5].values[kMultisample] = 112;
    bank[6].values[kMultisample] = 58;  // soundpack 1 still finds a partner
    MaintenanceRandom random(1);
    const CheckWaveformsResult res = checkWaveformsInBank(bank.data(), random);
    EXPECT_EQ(res.recorded, 2);
    // A misplaced program is recorded even when no exchange follows, so the two counts differ
    // here.
    EXPECT_EQ(res.moved, 1);
    EXPECT_EQ(bank[5].values[kMultisample], 112.f);
    EXPECT_EQ(bank[6].values[kMultisample], 3.f);
}

TEST(Maintenance, OccurrenceReportText) {
    auto bank = bankOfSets(0);
    bank[70].values[kMultisample] = 12;
    bank[1023].values[kMultisample] = 12;
    bank[71].values[kMultisample] = 12.5f;  // not exactly 12
    // G is the program number divided by 64 and P the remainder: 70 gives 1 and 6, 1023 gives 15
    // and 63.
    EXPECT_EQ(occurrenceReport(bank.data(), 12), "G: 1\nP: 6\n\nG: 15\nP: 63\n\n");
    EXPECT_EQ(occurrenceReport(bank.data(), 99), "");
    // One entry takes 11 characters here, so 22 cover the first two, in program order.
    EXPECT_EQ(occurrenceReport(bank.data(), 0).substr(0, 22), "G: 0\nP: 0\n\nG: 0\nP: 1\n\n");
}
