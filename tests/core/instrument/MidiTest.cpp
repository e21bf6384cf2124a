#include <gtest/gtest.h>

#include <vector>

#include "core/instrument/Instrument.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;

namespace {
// The instrument on the sine set, two blocks in, so that the set is in place.
struct SineInstall {
    SineInstall() { install.writeSineSet(); }
    testing_support::TempInstall install;
};
struct Rig : SineInstall, testing_support::InstrumentRig {
    Rig() : InstrumentRig(install.root) {
        block();
        block();
    }
};
}  // namespace

TEST(Midi, BankSelectAndProgramChangeAddressPrograms) {
    Rig rig;
    rig.midi({{0, 0xB0, 0, 17}});
    EXPECT_EQ(rig.instrument.currentProgram(), 64);
    rig.midi({{0, 0xC3, 70, 0}});  // any channel
    EXPECT_EQ(rig.instrument.currentProgram(), 70);
    rig.midi({{0, 0xC0, 5, 0}});
    EXPECT_EQ(rig.instrument.currentProgram(), 69);
    rig.midi({{0, 0xB0, 0, 0}});
    EXPECT_EQ(rig.instrument.currentProgram(), 5);
}

TEST(Midi, PitchBendRange) {
    Rig rig;
    struct Case {
        int lsb, msb;
        float bend;
    } cases[] = {{0, 0, -1.f}, {127, 127, 1.f}, {0, 64, 0.000061f}};
    for (const Case& c : cases) {
        rig.midi({{0, 0xE0, c.lsb, c.msb}});
        EXPECT_NEAR(rig.instrument.pitch().pitchBend, c.bend, 1e-6f);
    }
    // The bend in double, rounded once: a float reciprocal of 8191.5 gives
    // -0x1.ff47fcp-4 for 56 * 128 + 1.
    rig.midi({{0, 0xE0, 1, 56}});
    EXPECT_EQ(rig.instrument.pitch().pitchBend, -0x1.ff47fep-4f);
}

TEST(Midi, NotesReleasesPedalAndAllNotesOff) {
    Rig rig;
    rig.midi({{0, 0x90, 60, 100}});
    ASSERT_EQ(rig.instrument.engine().voiceCount(), 1u);
    EXPECT_TRUE(rig.instrument.engine().voice(0).held);
    rig.midi({{0, 0x90, 60, 0}});  // velocity 0 releases
    EXPECT_TRUE(rig.instrument.engine().voice(0).releasing);

    rig.midi({{0, 0xB0, 64, 1}, {0, 0x90, 62, 90}, {0, 0x80, 62, 0}});  // value 1 is pedal down
    EXPECT_TRUE(rig.instrument.sustainPedalDown());
    ASSERT_EQ(rig.instrument.engine().voiceCount(), 2u);
    EXPECT_TRUE(rig.instrument.engine().voice(1).held);
    rig.midi({{0, 0xB0, 64, 0}});
    EXPECT_TRUE(rig.instrument.engine().voice(1).releasing);

    rig.midi({{0, 0x90, 64, 90}, {0, 0xB0, 123, 0}});
    rig.block();
    EXPECT_EQ(rig.instrument.engine().voiceCount(), 0u);
}

TEST(Midi, ModulationWheelAndMalformedEvents) {
    Rig rig;
    rig.midi({{0, 0xB0, 1, 127}});
    EXPECT_FLOAT_EQ(rig.instrument.pitch().modulationAmount, 1.f);
    // Data bytes with the high bit set, negative offsets, sysex, aftertouch,
    // an empty list: no crash. (Null and empty host event lists: the plug-in's tests.)
    rig.midi({{0, 0x90, 200, 255}, {-5, 0x90, 60, 100}, {0, 0xF0, 1, 2}, {0, 0xA0, 60, 1}});
    rig.midi({});
    rig.block();
}
