// The value texts of the panel's readout: each parameter's 0..1 value in the
// unit the engine gives it.
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/ParameterUnits.h"
#include "core/base/Parameters.h"

using namespace ivorel;

namespace {
// Types count from 0 while the menu's names count from 1, so 77 here is the entry named "78.
// Distortion".
constexpr int kPhaser = 0, kFlanger = 1, kBankA2 = 3, kReverb = 10, kCrossfade = 29, kSub = 47, kPitch = 49,
              kDistortion = 77;
// An RF shape is its plain shape plus 7, so SqreRF is 2 + 7 = 9.
constexpr int kSine = 0, kSqre = 2, kStep = 6, kSqreRf = 9;
}  // namespace

TEST(ParameterUnits, EachSoundParameterReadsInItsUnit) {
    const struct {
        int index;
        // Most texts can be recomputed by hand: Coarse is (x - 0.5) * 24, so 0.75 gives +6
        // semitones; Fine is (x - 0.5) * 100, so 0.6 gives +10 cents; Sustain 0.5 is 20 *
        // log10(0.5) = -6.0 dB.
        float value;
        // These matter for the effect parameters, whose unit, speed or use can change with the
        // type and shape: EffBase reads as milliseconds, semitones or percent. The rows of the
        // other parameters pass 0 for both.
        int type, shape;
        const char* text;
    } cases[] = {
        {kAttack, 0.0f, 0, 0, "2 ms"},  // held to its shortest, 0.03
        {kDecay, 0.5f, 0, 0, "600 ms"},
        {kDecay, 1.0f, 0, 0, "3.00 s"},
        {kFAttack, 0.25f, 0, 0, "150 ms"},
        {kRelease, 0.0f, 0, 0, "50 ms"},  // never shorter
        {kRelease, 1.0f, 0, 0, "32.9 s"},
        {kSustain, 0.5f, 0, 0, "-6.0 dB"},
        {kSustain, 0.0f, 0, 0, "-inf dB"},
        {kCutoff, 1.0f, 0, 0, "9.72 kHz"},
        {kCutoff, 0.9f, 0, 0, "2.89 kHz"},
        {kCoarse, 0.75f, 0, 0, "+6 semitones"},
        {kCoarse, 0.5f + 1.0f / 24, 0, 0, "+1 semitone"},
        {kCoarse, 0.0f, 0, 0, "-12 semitones"},
        {kFine, 0.6f, 0, 0, "+10 cents"},
        {kEnsAmount, 1.0f, 0, 0, "+43 / -26 cents"},
        {kEnsMix, 0.005f, 0, 0, "off"},
        {kEffBase, 0.1f, kFlanger, kSine, "0.7 ms"},
        {kEffBase, 0.3333f, kPitch, kSine, "-7.02 semitones"},
        {kEffBase, 0.0f, kPitch, kSine, "-12 semitones"},
        {kEffBase, 0.8f, kReverb, kSine, "80 % bright"},
        {kEffBase, 0.25f, kCrossfade, kSine, "25 % first"},
        {kEffBase, 0.4f, kSub, kSine, "not used"},
        {kEffRate, 0.5f, kPhaser, kSine, "1.54 Hz"},
        {kEffRate, 0.5f, kBankA2, kSine, "3.08 Hz"},     // filter banks run doubled
        {kEffRate, 0.5f, kPhaser, kSqre, "0.154 Hz"},    // ten times slower
        {kEffRate, 0.5f, kPhaser, kSqreRf, "0.154 Hz"},  // RF: the same speed
        {kEffRate, 0.5f, kPhaser, kStep, "0.015 Hz"},    // a hundred times slower
        {kEffRate, 0.5f, kReverb, kSine, "not used"},
        {kEffDepth, 0.97f, kReverb, kSine, "97 % room"},
        {kEffFeed, 1.0f, kPhaser, kSine, "80 %"},
        {kEffFeed, 0.5f, kSub, kSine, "not used"},
        {kEffMix, 0.4f, kDistortion, kSine, "40 % drive"},
        {kEffMix, 0.0f, kSub, kSine, "0 %"},  // never bypassed
        {kEffMix, 0.005f, kPhaser, kSine, "off"},
        {kLfoRate, 0.5f, 0, 0, "5.01 Hz"},
        {kLfoDepth, 0.12f, 0, 0, "+-0.12 semitones"},
        {kDelTime1, 0.5f, 0, 0, "250 ms"},
        {kDelTime2, 1.0f, 0, 0, "1.00 s"},
        {kDelMix1, 0.25f, 0, 0, "12 %"},  // the mix curve: (2 x)^2 / 2 below one half
        {kDelMix2, 0.8f, 0, 0, "80 %"},
        {kVol, 0.5f, 0, 0, "+18.1 dB"},
        {kVol, 1.0f, 0, 0, "+39.6 dB"},
        {kVol, 0.0f, 0, 0, "-inf dB"},
        {kVelo, 0.7f, 0, 0, "70 %"},
        {kReso, 2.0f, 0, 0, "100 %"},  // out of range: as it sounds
        {kReso, std::nanf(""), 0, 0, "0 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parameterValueText(c.index, c.value, c.type, c.shape), c.text)
            << parameterName(c.index) << " = " << c.value << ", type " << c.type << ", shape " << c.shape;
}

TEST(ParameterUnits, MenusButtonsAndIndicesBeyondTheTableHaveNoText) {
    // The panel has 53 parameters, indices 0 to 52, so -1 and 53 are the nearest invalid ones on
    // either side. The list type is spelled out because the enumerators and plain numbers have no
    // single type to deduce.
    for (int index : std::initializer_list<int>{kPatchSlct, kMultisample, kEffType, kEffShape, kManual, kLearn, kUpdate,
                                                kIncPatchBtn, -1, 53})
        EXPECT_EQ(parameterValueText(index, 0.5f, 0, 0), "") << index;
}

// Up to the midpoint the gain is 16 * v, so 0.25 gives exactly 4 and 0.5 gives 8, the +18.1 dB of
// the readout.
TEST(ParameterUnits, VolumeGainIsLinearToTheMidpointAndRisesAlongTheCurve) {
    EXPECT_EQ(volumeGain(0.0f), 0.0);
    EXPECT_EQ(volumeGain(0.25f), 4.0);
    EXPECT_EQ(volumeGain(0.5f), 8.0);
    // Starting from the midpoint's gain also checks the join: the curve must not begin below 8.
    // Equal neighbours pass, a drop does not.
    double last = 8.0;
    for (float v = 0.51f; v <= 1.0f; v += 0.01f) {
        EXPECT_GE(volumeGain(v), last) << v;
        last = volumeGain(v);
    }
    // Adding 0.01 repeatedly in float need not land on 1.0, so the top is checked by itself; 20 *
    // log10(95.8) is the readout's +39.6 dB.
    EXPECT_NEAR(volumeGain(1.0f), 95.8, 0.1);
}
