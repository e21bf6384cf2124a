/*
 * Checks how a program name is put together: a word for the effect type, one of the two fields of
 * the sample set's name, for some programs a mood word, and a count when the name is already
 * taken. The pieces are tested first, then whole runs of generated names, then the shortening that
 * makes them fit the name field. The count depends on names already in the bank, so a run has to
 * generate and store them in order from program 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "programs/ProgramNames.h"

using namespace ivorel;

TEST(ProgramNames, EffectWordTable) {
    const struct {
        float v;
        const char* word;
    } cases[] = {
        {0, "Reso"},
        {11, "Reso"},
        {18, "Reso"},
        {27, "Reso"},
        {28, "Reso"},
        {1, "Flange"},
        {19, "Flange"},
        {26, "Flange"},
        {2, "FBank"},
        {5, "FBank"},
        {8, "FBank"},
        {9, "FBank"},
        {6, "Bandp"},
        {7, "Bandp"},
        {10, "Reverb"},
        {29, "XFade"},
        {46, "XFade"},
        {47, "Sub"},
        {50, "Sub"},
        {76, "Sub"},
        {48, "Amp"},
        {77, "Dist"},
        {132, "Dist"},
        {500, "Dist"},
        {49, "Sonic"},
        {5.5f, "Sonic"},
        {0.5f, "Sonic"},
        {-1, "Sonic"},
        {76.5f, "Sonic"},
        {17.5f, "Reso"},
        {std::numeric_limits<float>::quiet_NaN(), "Sonic"},
    };
    // Fractions count only inside a range: 17.5 is "Reso", but 5.5, between "FBank" at 5 and
    // "Bandp" at 6, falls through to "Sonic", as do negative values and NaN.
    for (const auto& c : cases) EXPECT_STREQ(effectWord(c.v), c.word) << c.v;
}

TEST(ProgramNames, SampleSetFields) {
    const struct {
        const char* name;
        const char* first;
        const char* second;
        bool dash;
    } cases[] = {
        {"Grand-Bright", "Grand", "Bright", true},
        {"-Soft-Keys", "-Soft", "Keys", true},
        {"EP-A", "EP", "A", true},
        {"Strings", "Strings", "", false},
        {"A-B-C", "A", "B", true},
        {"A--B", "A", "-B", true},  // the next "-" is looked for from the field's second character
        {"-", "-", "", false},
        {"", "", "", false},
    };
    // A dash in front belongs to the first field, and whatever follows the second field's closing
    // dash is dropped, as with "A-B-C".
    for (const auto& c : cases) {
        const SampleSetFields f = sampleSetFields(c.name);
        EXPECT_EQ(f.first, c.first) << c.name;
        EXPECT_EQ(f.second, c.second) << c.name;
        EXPECT_EQ(f.hasDash, c.dash) << c.name;
    }
    // Odd programs take the second field and even ones the first. A second field of one letter is
    // passed over, so the first is used again.
    EXPECT_EQ(sampleWord(1, "EP-A"), "EP");  // second field too short
    EXPECT_EQ(sampleWord(3, "Grand-Bright"), "Bright");
    EXPECT_EQ(sampleWord(4, "Grand-Bright"), "Grand");
    // The directory goes, with either kind of slash, and so does the ending ".SF.txt". A name
    // without that ending, such as "a.txt", gives an empty result.
    EXPECT_EQ(sampleSetShortName("C:\\Ivorel\\Grand-Bright.SF.txt"), "Grand-Bright");
    EXPECT_EQ(sampleSetShortName("/opt/ivorel/EP-A.SF.txt"), "EP-A");
    EXPECT_EQ(sampleSetShortName(""), "");
    EXPECT_EQ(sampleSetShortName("/x/a.txt"), "");
}

namespace {
// Cleared records have empty names, so the counting starts from nothing.
std::vector<ProgramRecord> bankWithEffect(float effectType) {
    std::vector<ProgramRecord> bank(kNumPrograms);
    for (auto& r : bank) {
        std::memset(&r, 0, sizeof r);
        r.values[kEffType] = effectType;
    }
    return bank;
}
// Runs the generator for programs 0..last in order, as the command does.
void nameUpTo(std::vector<ProgramRecord>& bank, int last, const std::string& set) {
    // Each name is stored before the next is generated, because the generator looks at the names
    // already in the bank for its count.
    for (int p = 0; p <= last; ++p) storeName(bank[p], generateName(bank.data(), p, set));
}
}  // namespace

TEST(ProgramNames, GeneratedNamesWithCountsAndMoodWords) {
    auto bank = bankWithEffect(0);
    nameUpTo(bank, 18, "Grand-Bright");
    // Programs 0, 2 and 4 share "Reso Grand" and so get no number, 2 and 3. From program 5 on, k
    // is p modulo 18 and selects the mood word, which makes a new name that needs no number.
    const char* expected[19] = {
        "Reso Grand",          "Reso Bright", "Reso Grand 2", "Reso Bright 2", "Reso Grand 3",
        "Solo Reso Bright",     // p = 5: k = 5, in front
        "Tension Reso Grand",   // 6
        "Brace Reso Bright",    // 7
        "Pleasant Reso Grand",  // 8
        "Reso BrightSoftness",  // 9: k = 9, at the end without a blank
        "Reso GrandMagic",      // 10
        "Reso BrightAmbience",  // 11
        "Reso GrandBeauty",     // 12
        "Reso BrightFriend",    // 13
        "Reso GrandSolo",       // 14
        "Reso BrightTension",   // 15
        "Reso GrandJourney",    // 16
        "Reso BrightPleasure",  // 17
        "Soft Reso Grand",      // 18: k = 0
    };
    for (int p = 0; p <= 18; ++p) EXPECT_STREQ(bank[p].name, expected[p]) << p;

    // A second round continues counting against the earlier names.
    auto again = bankWithEffect(0);
    nameUpTo(again, 41, "Grand-Bright");
    // 23 modulo 18 is 5, the same word as for program 5, and both are odd, so the name repeats and
    // is numbered 2.
    EXPECT_STREQ(again[23].name, "Solo Reso Bright 2");  // p = 23: k = 5 again, after program 5
}

TEST(ProgramNames, DigitsAndLeadingDashAndShortSecondField) {
    auto bank = bankWithEffect(49);  // pitch shifter: "Sonic"
    // Digits in the sample words are left out of the name.
    nameUpTo(bank, 1, "Piano2-Hall9");
    EXPECT_STREQ(bank[0].name, "Sonic Piano");
    EXPECT_STREQ(bank[1].name, "Sonic Hall");

    auto soft = bankWithEffect(47);
    nameUpTo(soft, 1, "-Soft-Keys");
    EXPECT_STREQ(soft[0].name, "Sub -Soft");
    EXPECT_STREQ(soft[1].name, "Sub Keys");

    auto ep = bankWithEffect(77);
    nameUpTo(ep, 1, "EP-A");
    EXPECT_STREQ(ep[0].name, "Dist EP");
    // "A" is too short, so program 1 also uses "EP" and gets a number behind the same name.
    EXPECT_STREQ(ep[1].name, "Dist EP 2");

    // No list entry: an empty sample word.
    auto none = bankWithEffect(10);
    nameUpTo(none, 0, "");
    // The blank after the effect word remains.
    EXPECT_STREQ(none[0].name, "Reverb ");
}

TEST(ProgramNames, LongNamesLoseLeadingWords) {
    EXPECT_EQ(shortenName("Pleasant XFade Harpsichords"), "XFade Harpsichords");         // 27 -> 18
    EXPECT_EQ(shortenName("Ambient Dist Orchestral Hits 2"), "Dist Orchestral Hits 2");  // 30 -> 22
    EXPECT_EQ(shortenName("Exactly twenty-two ch."), "Exactly twenty-two ch.");
    // 23 characters would fit the field, yet this is shortened: names are kept whole only up to
    // 22, as the line above shows.
    EXPECT_EQ(shortenName("Twenty-three characters"), "characters");
    // Once a single word is left there is no blank to cut at, so it is cut to the 23 characters
    // the field can hold.
    EXPECT_EQ(shortenName("Soft Supercalifragilisticexpialidocious"), "Supercalifragilisticexp");
    // Through the generator: the result always fits the name field.
    auto bank = bankWithEffect(29);
    nameUpTo(bank, 40, "Harpsichords-Orchestral");
    for (int p = 0; p <= 40; ++p) EXPECT_LT(std::strlen(bank[p].name), 24u) << p;
    // 6 + 10 + 8 = 24 characters are too many, so the effect word goes and 18 remain.
    EXPECT_STREQ(bank[9].name, "OrchestralSoftness");  // from "XFade OrchestralSoftness", 24 characters
}
