/*
 * Exercises the plug-in object through the calls a host makes: parameters, programs, names,
 * capabilities, event lists and the voice limit. Each test that sets up its own installation
 * creates it before the synth, because construction reads settings from that folder. Locals are
 * destroyed in reverse order, so the synth is gone before its folder. The host log is shared by
 * the tests, so its counters are compared before and after a call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/plugin/IvorelSynth.h"
#include "tests/support/PluginRig.h"
#include "tests/support/ProgramBankProbe.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;
using testing_support::TempInstall;

namespace {
std::unique_ptr<IvorelSynth> makeSynth() { return std::make_unique<IvorelSynth>(&testing_support::testHost); }
}  // namespace

TEST(Parameters, NamesLabelsAndOutOfRangeIndices) {
    TempInstall install;
    auto synth = makeSynth();
    char text[64];
    // The marker text shows whether a call wrote to the buffer; for an index without a name or
    // label it must survive.
    std::strcpy(text, "untouched");
    synth->getParameterName(52, text);
    EXPECT_STREQ(text, "DecSHapeBtn");
    std::strcpy(text, "untouched");
    synth->getParameterName(53, text);
    EXPECT_STREQ(text, "untouched");
    synth->getParameterLabel(60, text);
    EXPECT_STREQ(text, "value");
    synth->getParameterLabel(7, text);
    // The two trailing blanks are part of the label.
    EXPECT_STREQ(text, "SaveBank  ");
    std::strcpy(text, "untouched");
    synth->getParameterLabel(-1, text);
    EXPECT_STREQ(text, "untouched");
    // The stored values end at 44, so 45 is the first index past them and reads as 0.
    EXPECT_EQ(synth->getParameter(45), 0.f);
    EXPECT_EQ(synth->getParameter(-3), 0.f);
    synth->setParameter(60, 1.f);  // ignored, must not write anywhere

    // Values are taken as they come, not limited to 0..1, and they also go into the current
    // program of the bank, as the last check shows.
    synth->setParameter(kEffType, 5.f);
    EXPECT_EQ(synth->getParameter(kEffType), 5.f);
    synth->getParameterDisplay(kEffType, text);
    EXPECT_STREQ(text, "5.000000");
    EXPECT_EQ(synth->instrument().value(synth->currentProgram(), kEffType), 5.f);
}

TEST(Programs, SetProgramAppliesValuesNineToFortyFourOnly) {
    TempInstall install;
    auto synth = makeSynth();
    // The added 0.005 keeps every value away from zero (index 9 gets 0.095), so a parameter that
    // was not applied cannot match by being 0.
    for (int i = 0; i < kNumStored; ++i) synth->instrument().bank().setValue(300, i, 0.01f * i + 0.005f);
    // Set before the program change, to show that selecting a program leaves the first nine
    // parameters alone although the record holds values for them.
    synth->setParameter(0, 7.f);
    synth->setProgram(300);
    EXPECT_EQ(synth->currentProgram(), 300);
    for (int i = kFirstProgramValue; i < kNumStored; ++i)
        EXPECT_EQ(synth->getParameter(i), synth->instrument().value(300, i)) << i;
    EXPECT_EQ(synth->getParameter(0), 7.f);  // 0..8 keep what was last set
    synth->setProgram(1024);                 // out of range: ignored
    synth->setProgram(-1);
    EXPECT_EQ(synth->currentProgram(), 300);
}

TEST(Programs, NamesAreCutToTwentyThreeCharacters) {
    TempInstall install;
    auto synth = makeSynth();
    // Thirty characters go in. The 23rd is w, so the result ends there, leaving one of the 24
    // bytes for the terminator.
    char name[64] = "abcdefghijklmnopqrstuvwxyz0123";
    synth->setProgramName(name);
    char out[64];
    synth->getProgramName(out);
    EXPECT_STREQ(out, "abcdefghijklmnopqrstuvw");
    EXPECT_TRUE(synth->getProgramNameIndexed(0, 0, out));
    // The second argument is the program index; 1024 and -1 lie just outside 0 to 1023.
    EXPECT_FALSE(synth->getProgramNameIndexed(0, 1024, out));
    EXPECT_FALSE(synth->getProgramNameIndexed(0, -1, out));
    // A stored name without a terminator still reads as 23 characters.
    std::memset(ProgramBankProbe::record(synth->instrument().bank(), 5).name, 'x', 24);
    EXPECT_TRUE(synth->getProgramNameIndexed(0, 5, out));
    EXPECT_EQ(std::strlen(out), 23u);
}

TEST(Programs, WithoutBankFilesProgramsGetNumberedNames) {
    TempInstall install;
    auto synth = makeSynth();
    char out[32];
    // Names count from 1 while indices count from 0, so index 1023 reads Ivorel 1024.
    synth->getProgramNameIndexed(0, 0, out);
    EXPECT_STREQ(out, "Ivorel 1");
    synth->getProgramNameIndexed(0, 1023, out);
    EXPECT_STREQ(out, "Ivorel 1024");
    for (int p : {0, 511, 1023})
        for (int i : {0, 1, 2}) EXPECT_EQ(synth->instrument().value(p, i), 0.f);
}

TEST(HostGlue, InformationalAnswers) {
    TempInstall install;
    auto synth = makeSynth();
    char text[64];
    ASSERT_TRUE(synth->getProductString(text));
    EXPECT_STREQ(text, "Ivorel 1.0");
    synth->getVendorString(text);
    EXPECT_STREQ(text, "Kalvo");
    synth->getEffectName(text);
    EXPECT_STREQ(text, "Ivorel");
    EXPECT_EQ(synth->getVendorVersion(), 10);
    // Writable arrays, because canDo() takes a plain char pointer. It answers 1 for yes and -1 for
    // no.
    char yes[] = "receiveVstMidiEvent", yes2[] = "receiveVstEvents", no[] = "sendVstMidiEvent";
    EXPECT_EQ(synth->canDo(yes), 1);
    EXPECT_EQ(synth->canDo(yes2), 1);
    EXPECT_EQ(synth->canDo(no), -1);
    vst::PinProperties pin{};
    ASSERT_TRUE(synth->getOutputProperties(1, &pin));
    // Pin labels also count from 1, so output 1 is Ivorel 2.
    EXPECT_STREQ(pin.label, "Ivorel 2");
    EXPECT_STREQ(pin.shortLabel, "Ivorel2");
    EXPECT_EQ(pin.flags, vst::kPinIsActive | vst::kPinIsStereo);
    // Index 8 is past the last output; the call after it shows that a null pointer is refused too.
    EXPECT_FALSE(synth->getOutputProperties(8, &pin));
    EXPECT_FALSE(synth->getOutputProperties(0, nullptr));
    // Each resume asks the host for MIDI once. The file tests rely on this when they count
    // resumes.
    const int before = testing_support::hostLog().wantMidi;
    synth->resume();
    EXPECT_EQ(testing_support::hostLog().wantMidi, before + 1);
}

// The host's event lists reach the instrument (its MIDI tests are in
// tests/core/instrument/); null and empty lists are accepted.
TEST(HostGlue, EventListsReachTheInstrument) {
    testing_support::PluginRig rig(2);
    // A note-on for key 60 starts one voice. The pitch bend has both data bytes at 0, the lowest
    // position, which becomes -1.
    rig.midi({{0, 0x90, 60, 100}, {0, 0xE0, 0, 0}});
    EXPECT_EQ(rig.synth->instrument().engine().voiceCount(), 1u);
    EXPECT_EQ(rig.synth->instrument().pitch().pitchBend, -1.f);
    EXPECT_EQ(rig.synth->processEvents(nullptr), 1);
    vst::Events empty{};
    EXPECT_EQ(rig.synth->processEvents(&empty), 1);
    // Rendering a block shows that the engine still runs after the null and the empty list.
    rig.block();
}

TEST(VoiceLimit, ReadFromTheInstallationFolder) {
    struct Case {
        const char* text;
        uint32_t expected;
    } cases[] = {{nullptr, 12}, {"5", 5}, {"  24 voices", 24}, {"0", 12}, {"-3", 12}, {"abc", 12}, {"+7", 7}};
    // Leading blanks, a plus sign and text after the number are accepted, so "  24 voices" gives
    // 24. A missing file, zero, a negative number or no number at all falls back to 12.
    for (const Case& c : cases) {
        TempInstall install;
        // The limit is read during construction, so the file must be in place before makeSynth().
        if (c.text) install.writeText("MaxVoices.txt", c.text);
        auto synth = makeSynth();
        EXPECT_EQ(synth->instrument().engine().maxVoices(), c.expected) << (c.text ? c.text : "(no file)");
    }
}
