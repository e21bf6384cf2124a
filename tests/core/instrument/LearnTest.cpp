// Controller learn on the instrument alone: a learn pairing made in either
// order, what a learnt controller then drives, the modulation wheel, and a
// program stored with learn on.
#include <gtest/gtest.h>

#include "core/instrument/Instrument.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;

namespace {
struct Install {
    testing_support::TempInstall install;
};
struct Rig : Install, testing_support::InstrumentRig {
    Rig() : InstrumentRig(install.root) {}
};
}  // namespace

TEST(Learn, InEitherOrderThenTheControllerDrivesTheParameter) {
    Rig rig;
    Instrument& in = rig.instrument;
    // Controller first, then the touch.
    in.setValue(kLearn, 1.f);
    rig.midi({{0, 0xB3, 7, 64}});
    EXPECT_EQ(in.learnController(), 7);
    in.learnTouch(kCutoff);
    EXPECT_EQ(in.mappedParameter(7), kCutoff);
    EXPECT_EQ(in.currentValue(kLearn), 0.f);
    EXPECT_EQ(in.value(0, kLearn), 0.f);
    rig.midi({{0, 0xB3, 7, 127}});
    EXPECT_EQ(in.currentValue(kCutoff), 1.f);
    EXPECT_EQ(in.value(0, kCutoff), 1.f);

    // Touch first, then the controller; while learning an assigned
    // controller does not move its parameter.
    in.setValue(kLearn, 1.f);
    in.learnTouch(kReso);
    rig.midi({{0, 0xB3, 7, 0}});
    EXPECT_EQ(in.currentValue(kCutoff), 1.f);
    EXPECT_EQ(in.mappedParameter(7), kReso);
    EXPECT_EQ(in.currentValue(kLearn), 0.f);
    rig.midi({{0, 0xB3, 7, 0}});
    EXPECT_EQ(in.currentValue(kReso), 0.f);

    // The modulation wheel stays the modulation wheel, also once learnt.
    in.setValue(kLearn, 1.f);
    in.learnTouch(kAttack);
    rig.midi({{0, 0xB3, 1, 127}});
    EXPECT_EQ(in.mappedParameter(1), kAttack);
    EXPECT_FLOAT_EQ(in.pitch().modulationAmount, 1.f);
    const float attack = in.currentValue(kAttack);
    rig.midi({{0, 0xB3, 1, 0}});
    EXPECT_EQ(in.pitch().modulationAmount, 0.f);
    EXPECT_EQ(in.currentValue(kAttack), attack);
}

TEST(Learn, ProgramStoredWithLearnOnSwitchesItOnAgain) {
    Rig rig;
    Instrument& in = rig.instrument;
    in.bank().setValue(300, kLearn, 1.f);
    in.learnTouch(kCutoff);  // touched while learning was off: still held
    in.selectProgram(300);
    EXPECT_EQ(in.currentValue(kLearn), 1.f);
    rig.midi({{0, 0xB3, 12, 90}});
    EXPECT_EQ(in.mappedParameter(12), kCutoff);
    EXPECT_EQ(in.value(300, kLearn), 0.f);
    EXPECT_EQ(in.currentValue(kLearn), 0.f);
}
