// The parameter table: what each kind of row means for the values the
// engine applies, and a few rows hosts rely on (what a new program takes
// from it is checked with the bank, tests/programs/ProgramBankTest.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/base/Parameters.h"

using namespace ivorel;

// Runs every parameter index against every probe, so a row added to the table is covered without a
// change here.
TEST(ParameterTable, SoundRowsAreHeldToTheUnitRangeAndNoOtherRowIsTouched) {
    const float probes[] = {-1.f, -0.f, 0.25f, 1.f, 1.5f, 1e30f, NAN, INFINITY};
    for (int i = 0; i < kNumParams; ++i) {
        for (float v : probes) {
            const float applied = appliedValue(i, v);
            if (isSoundParameter(i)) {
                // Comparisons with NaN are false, so a NaN that came through unchanged fails this
                // check too.
                EXPECT_TRUE(applied >= 0.f && applied <= 1.f) << parameterName(i) << " = " << v;
                // Values already in range must come back as they were, so rounding or rescaling
                // would fail, not just a missing clamp.
                if (v >= 0.f && v <= 1.f) {
                    EXPECT_EQ(applied, v) << parameterName(i);
                }
            } else {
                // Compares bits because NaN never equals itself and -0 equals 0: only this shows
                // that the value passed through untouched.
                EXPECT_TRUE(std::memcmp(&applied, &v, sizeof v) == 0) << parameterName(i) << " = " << v;
            }
        }
    }
}

TEST(ParameterTable, SpotChecksOfRowsHostsSee) {
    struct Row {
        int index;
        const char* name;
        const char* label;
        ParamKind kind;
        float initial;
    };
    // Names and labels are compared character by character, including the odd spellings and the
    // trailing spaces of "OpenBank  ", so tidying the table's text fails here.
    const Row rows[] = {
        {kPatchSlct, "PatchSlct", "PatchSelct", ParamKind::Menu, 0.f},
        {kOpenBank, "Open Bnk", "OpenBank  ", ParamKind::Action, 0.f},
        {kMultisample, "Multisample", "value", ParamKind::Menu, 0.f},
        {kSustain, "Sustain", "value", ParamKind::Sound, 1.f},
        {kEffType, "EffType", "value", ParamKind::Menu, 0.f},
        {kVol, "Vol", "value", ParamKind::Sound, 0.5f},
        {kLearn, "Learn", "value", ParamKind::Action, 0.f},
        {kDecShapeBtn, "DecSHapeBtn", "value", ParamKind::Step, 0.f},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(parameterName(r.index), r.name);
        EXPECT_STREQ(parameterLabel(r.index), r.label);
        EXPECT_EQ(parameterKind(r.index), r.kind) << r.name;
        EXPECT_EQ(kParameterTable[r.index].initial, r.initial) << r.name;
    }
    // kNumParams is the first index past the end. Both sides out of range give null, so a caller
    // must check before using the name as text.
    EXPECT_EQ(parameterName(kNumParams), nullptr);
    EXPECT_EQ(parameterName(-1), nullptr);
}
