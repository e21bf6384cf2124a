/*
 * Checks the text float2string makes of a value: whole digits first, then as many decimals as
 * still fit.
 */
#include <gtest/gtest.h>

#include "platform/vst/AudioEffect.h"

// Sign and point count too: -1234567 with its point would need nine characters, so it gives
// "Huge!".
TEST(FloatText, EightCharactersIntegerFirstFractionTruncated) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {{0.5f, "0.500000"},    {5.f, "5.000000"},     {27.f, "27.00000"},
                 {-0.25f, "-0.25000"},  {0.f, "0.000000"},     {1234567.f, "1234567."},
                 {12345678.f, "Huge!"}, {-1234567.f, "Huge!"}, {132.f, "132.0000"}};
    for (const Case& c : cases) {
        char text[16];
        vst::AudioEffect::float2string(c.v, text);
        EXPECT_STREQ(text, c.text) << c.v;
    }
}
