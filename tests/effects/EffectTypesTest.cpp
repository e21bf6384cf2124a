#include <gtest/gtest.h>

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

TEST(EffectTypeTable, DistortionFromIndex77On) {
    EXPECT_FALSE(distortionEnabledFor(76));
    EXPECT_TRUE(distortionEnabledFor(77));
    EXPECT_TRUE(distortionEnabledFor(132));
    EXPECT_TRUE(distortionEnabledFor(1000));
    EXPECT_FALSE(distortionEnabledFor(-1));
}

}  // namespace
}  // namespace ivorel
