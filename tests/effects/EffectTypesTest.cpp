#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "effects/EffectTypes.h"

namespace ivorel {
namespace {

TEST(EffectTypeNames, AreNumberedInMenuOrder) {
    for (int i = 0; i < kEffectTypeCount; ++i) {
        const std::string name = effectTypeName(i);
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

TEST(EffectShapeNames, KeepTheirExactTexts) {
    const char* expected[] = {" 1. Sine",   " 2. Rand",   " 3. Sqre",  " 4. Up",    " 5. Down",
                              " 6. UpDn",   " 7. Step",   " 8. SineRF", " 9. RandRF", "10.SqreRF",
                              "11.UpRF",    "12.DownRF",  "13.UpDnRF", "14.StepRF"};
    for (int i = 0; i < kEffectShapeCount; ++i) EXPECT_STREQ(effectShapeName(i), expected[i]);
    EXPECT_STREQ(effectShapeName(14), "");
    EXPECT_STREQ(effectShapeName(-1), "");
}

TEST(EffectTypeTable, OnlySubOscillatorAndAmplitudeModIgnoreALowMix) {
    for (int i = 0; i < kEffectTypeCount; ++i) EXPECT_EQ(effectTypeRow(i)->alwaysOn, i == 47 || i == 48) << i;
    EXPECT_EQ(effectTypeRow(-1), nullptr);
    EXPECT_EQ(effectTypeRow(133), nullptr);
}

TEST(EffectTypeTable, TheTypesNamedForDistortionAreThoseThatDistortTheVoices) {
    for (int i = 0; i < kEffectTypeCount; ++i) {
        const std::string name = effectTypeName(i);
        EXPECT_EQ(effectTypeRow(i)->distorts, typeDistortsVoices(i)) << name;
        EXPECT_EQ(effectTypeRow(i)->distorts, name.find("Dist") != std::string::npos) << name;
    }
    EXPECT_FALSE(typeDistortsVoices(-1));
    EXPECT_TRUE(typeDistortsVoices(kEffectTypeCount));  // past the menu: still distorting
    // The EffType value as the voices read it each slice.
    const float inf = INFINITY;
    struct Case {
        float value;
        bool distorts;
    } cases[] = {{76.f, false},  {76.85f, false}, {76.9f, true},   {76.95f, true}, {std::nextafter(77.f, 0.f), true},
                 {77.f, true},   {132.9f, true},  {133.f, true},   {1e9f, true},   {1e30f, true},
                 {inf, true},    {0.f, false},    {-77.f, false},  {-inf, false},  {std::nanf(""), false}};
    for (const Case& c : cases) EXPECT_EQ(valueDistortsVoices(c.value), c.distorts) << c.value;
}

}  // namespace
}  // namespace ivorel
