/*
 * Checks the fixed tables behind the effect menus: the names of types and shapes, and the flag
 * that exempts a type from the low-mix bypass. Indices count from 0 while the printed numbers
 * count from 1, so index 47 is "48. Sub Oscillator". Lookups outside a table must give an empty
 * string, or a null pointer for a row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "effects/EffectTypes.h"

namespace ivorel {
namespace {

TEST(EffectTypeNames, AreNumberedInMenuOrder) {
    for (int i = 0; i < kEffectTypeCount; ++i) {
        const std::string name = effectTypeName(i);
        // rfind with position 0 matches only at the very start, so this is a prefix test.
        EXPECT_EQ(name.rfind(std::to_string(i + 1) + ". ", 0), 0u) << name;
    }
}

TEST(EffectTypeNames, KeepTheirExactTexts) {
    const struct {
        int index;
        const char* text;
    } cases[] = {
        {0, "1. Resonator"},
        {6, "7. Bandpass 1"},
        {10, "11. Reverb"},
        {30, "31. Crossfade Fln + Reso"},
        {47, "48. Sub Oscillator"},
        {52, "53. SubOsc + Res  +  Flng"},  // two blanks around the second "+"
        {61, "62. Sub + Crossfade Res + Filter Bank A1"},
        {77, "78. Distortion"},
        {81, "82. Dist + Res  +  Flng"},
        {108, "109. Dist + Sub + Res  +  Flng"},
        {132, "133. Dist + Sub + Crossfade Fln + Filter Bank B2"},
    };
    for (const auto& c : cases) EXPECT_STREQ(effectTypeName(c.index), c.text);
    EXPECT_STREQ(effectTypeName(-1), "");
    EXPECT_STREQ(effectTypeName(133), "");
}

TEST(EffectShapeNames, SevenShapesThenEachRetriggered) {
    std::set<std::string> seen;
    for (int i = 0; i < kEffectShapeCount; ++i) {
        const std::string name = effectShapeName(i);
        // Numbered from 1, right-aligned to two places.
        const std::size_t digits = name.find_first_not_of(' ');
        ASSERT_NE(digits, std::string::npos) << i;
        const std::string number = std::to_string(i + 1) + ".";
        EXPECT_EQ(name.compare(digits, number.size(), number), 0) << name;
        EXPECT_EQ(name.find('.'), 2u) << name;
        seen.insert(name.substr(name.find('.') + 1));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kEffectShapeCount));
    // The second seven are the first seven with "RF" (retriggered) added.
    for (int i = 0; i < 7; ++i) {
        std::string word = effectShapeName(i);
        // Skips the dot and the blank: " 1. Sine" leaves "Sine".
        word = word.substr(word.find('.') + 2);
        const std::string rf = effectShapeName(i + 7);
        // Compares the tail: " 8. SineRF" has 10 characters, and 10 - 4 - 2 = 4 is where "SineRF"
        // begins.
        EXPECT_EQ(rf.substr(rf.size() - word.size() - 2), word + "RF") << rf;
    }
    // As the menu shows them: no blank after the dot once the number has two digits.
    EXPECT_STREQ(effectShapeName(0), " 1. Sine");
    EXPECT_STREQ(effectShapeName(7), " 8. SineRF");
    EXPECT_STREQ(effectShapeName(9), "10.SqreRF");
    EXPECT_STREQ(effectShapeName(kEffectShapeCount), "");
    EXPECT_STREQ(effectShapeName(-1), "");
}

TEST(EffectTypeTable, OnlySubOscillatorAndAmplitudeModIgnoreALowMix) {
    for (int i = 0; i < kEffectTypeCount; ++i) EXPECT_EQ(effectTypeRow(i)->alwaysOn, i == 47 || i == 48) << i;
    EXPECT_EQ(effectTypeRow(-1), nullptr);
    EXPECT_EQ(effectTypeRow(133), nullptr);
}

}  // namespace
}  // namespace ivorel
