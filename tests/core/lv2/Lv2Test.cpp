// The LV2 plug-in through its C interface: state round trip, restore before
// activation and while running, hostile state, values that a program change
// sets reaching the host, worker loading, the same notes as the VST 2 build,
// and the installation found from the bundle.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "tests/core/lv2/Lv2Rig.h"
#include "core/base/Curve.h"
#include "core/plugin/IvorelSynth.h"
#include "programs/ControllerMap.h"
#include "tests/support/InstrumentProbe.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestInstall.h"

using namespace lv2_test;
using testing_support::TempInstall;

namespace {

// An installation with the sine set (set 0) and a second set, "Other", of
// the same sine an octave up.
void writeTwoSets(const TempInstall& install) {
    install.writeSineSet();
    std::string list;
    {
        std::ifstream in(install.path("sf.txt"));
        std::getline(in, list);
    }
    std::ifstream descriptor(install.path("Sine.SF.txt"));
    std::string text((std::istreambuf_iterator<char>(descriptor)), std::istreambuf_iterator<char>());
    install.writeText("Other.SF.txt", text);
    install.writeText("sf.txt", "<Sine><Other>");
}

std::vector<uint8_t> bankBytes(Session& s) {
    int32_t size = 0;
    const auto* b = static_cast<const uint8_t*>(s.chunk(false, size));
    return std::vector<uint8_t>(b, b + size);
}

// A session with changes in every part of the state: values of program 7,
// program 7 current, a learned controller, program 7 on set 1.
void changeEverything(Rig& rig) {
    for (int b = 0; b < 4; ++b) rig.block();
    rig.midi({{0, 0xC0, 7, 0}});
    for (int b = 0; b < 4; ++b) rig.block();
    rig.session().setValue(kCutoff, 0.125f);
    rig.session().setValue(kDelMix1, 0.75f);
    rig.session().instrument().bank().setName(7, "Changed Seven");
    InstrumentProbe::mapController(rig.session().instrument(), 3, kReso);
    rig.session().storeCurrentValue(kMultisample, 1.f);
    rig.session().selectProgram(7);
    for (int b = 0; b < 4; ++b) rig.block();
    ASSERT_EQ(rig.session().loadedSampleSet(), 1);
}

}  // namespace

TEST(Lv2State, RoundTripBeforeActivationRestoresBankProgramLearnMapAndSet) {
    TempInstall install;
    writeTwoSets(install);
    Rig a;
    changeEverything(a);
    const State saved = a.save();
    EXPECT_EQ(saved.at(kStateBank).bytes.size(), static_cast<std::size_t>(kBankBytes));
    EXPECT_EQ(saved.at(kStateSampleSet).bytes, (std::vector<uint8_t>{'O', 't', 'h', 'e', 'r', 0}));

    // A fresh instance restored before its first block plays what the first one plays.
    Rig b;
    ASSERT_EQ(b.restore(saved), LV2_STATE_SUCCESS);
    EXPECT_TRUE(b.host.log.empty());
    EXPECT_EQ(bankBytes(b.session()), bankBytes(a.session()));
    EXPECT_EQ(b.session().currentProgram(), 7);
    EXPECT_EQ(b.session().instrument().mappedParameter(3), kReso);
    EXPECT_EQ(b.session().currentValue(kCutoff), 0.125f);
    for (int blk = 0; blk < 4; ++blk) b.block();
    EXPECT_EQ(b.session().loadedSampleSet(), 1);
    a.midi({{0, 0x90, 69, 100}});
    b.midi({{0, 0x90, 69, 100}});
    for (int blk = 0; blk < 8; ++blk) {
        const float pa = a.block(), pb = b.block();
        EXPECT_EQ(pa, pb) << blk;
        EXPECT_EQ(a.left, b.left) << blk;
    }
    EXPECT_GT(*std::max_element(a.left.begin(), a.left.end()), 0.f);
}

TEST(Lv2State, SetIsFoundByNameWhereverTheInstallationNumbersIt) {
    TempInstall install;
    writeTwoSets(install);
    Rig a;
    changeEverything(a);
    State saved = a.save();
    // Another machine lists the sets the other way round.
    install.writeText("sf.txt", "<Other><Sine>");
    Rig b;
    ASSERT_EQ(b.restore(saved), LV2_STATE_SUCCESS);
    for (int blk = 0; blk < 4; ++blk) b.block();
    EXPECT_EQ(b.session().currentValue(kMultisample), 0.f);
    EXPECT_EQ(b.session().loadedSampleSet(), 0);
}

TEST(Lv2State, RestoreWhileRunningKeepsTheAudioGoing) {
    TempInstall install;
    writeTwoSets(install);
    Rig a;
    changeEverything(a);
    const State saved = a.save();
    Rig b;
    for (int blk = 0; blk < 4; ++blk) b.block();
    b.midi({{0, 0x90, 60, 100}});
    EXPECT_GT(b.block(), 0.f);
    ASSERT_EQ(b.restore(saved), LV2_STATE_SUCCESS);
    EXPECT_EQ(b.session().currentProgram(), 7);
    // The program change's switch: silent blocks, the worker's load, then sound again.
    int silent = 0;
    b.midi({{0, 0x90, 64, 100}});
    for (int blk = 0; blk < 8; ++blk) silent += b.block() == 0.f;
    EXPECT_LE(silent, 4);
    EXPECT_GT(b.block(), 0.f);
    EXPECT_EQ(b.session().loadedSampleSet(), 1);
}

TEST(Lv2State, HostileOrTruncatedStateIsRefusedWithAMessageAndChangesNothing) {
    TempInstall install;
    writeTwoSets(install);
    Rig a;
    changeEverything(a);
    const State good = a.save();
    struct Case {
        const char* what;
        std::string key;
        StateValue value;
    };
    const std::vector<uint8_t> truncated(good.at(kStateBank).bytes.begin(), good.at(kStateBank).bytes.begin() + 1000);
    const Case cases[] = {
        {"truncated bank", kStateBank, {LV2_ATOM__Chunk, truncated}},
        {"bank one byte long", kStateBank, {LV2_ATOM__Chunk, {7}}},
        {"bank as a string", kStateBank, {LV2_ATOM__String, good.at(kStateBank).bytes}},
        {"program beyond the bank", kStateProgram, {LV2_ATOM__Int, {0x00, 0x04, 0x00, 0x00}}},
        {"negative program", kStateProgram, {LV2_ATOM__Int, {0xff, 0xff, 0xff, 0xff}}},
        {"program as a float", kStateProgram, {LV2_ATOM__Float, {0, 0, 0x80, 0x3f}}},
        {"program of two bytes", kStateProgram, {LV2_ATOM__Int, {3, 0}}},
        {"short controller map", kStateLearnMap, {LV2_ATOM__Chunk, std::vector<uint8_t>(17, 1)}},
        {"set name without terminator", kStateSampleSet, {LV2_ATOM__String, {'S', 'i', 'n', 'e'}}},
        {"set name as a path", kStateSampleSet, {LV2_ATOM__String, {'/', 'e', 't', 'c', 0}}},
    };
    for (const Case& c : cases) {
        Rig b;
        for (int blk = 0; blk < 4; ++blk) b.block();
        const std::vector<uint8_t> before = bankBytes(b.session());
        const std::vector<uint8_t> map = b.session().instrument().controllerMapBytes();
        State hostile = good;
        hostile[c.key] = c.value;
        EXPECT_NE(b.restore(hostile), LV2_STATE_SUCCESS) << c.what;
        ASSERT_EQ(b.host.log.size(), 1u) << c.what;
        EXPECT_NE(b.host.log[0].find("state not restored"), std::string::npos) << b.host.log[0];
        EXPECT_EQ(bankBytes(b.session()), before) << c.what;
        EXPECT_EQ(b.session().currentProgram(), 0) << c.what;
        EXPECT_EQ(b.session().instrument().controllerMapBytes(), map) << c.what;
        EXPECT_GE(b.session().loadedSampleSet(), 0) << c.what;  // nothing to reload: the set stays
    }
    // An empty state (a host resetting the plug-in) is no error and changes nothing.
    Rig c;
    EXPECT_EQ(c.restore(State{}), LV2_STATE_SUCCESS);
    EXPECT_TRUE(c.host.log.empty());
}

// A MIDI program change sets 45 values: the host hears the new ones through
// the UI's port writes (the notification port carries no patch:Set for
// them, only the state change), and its control ports, which still hold
// the old ones, do not pull them back; a port the host moves afterwards is
// applied.
TEST(Lv2Ports, ProgramChangeValuesReachTheHostAndPortsApplyOnlyWhenTheyChange) {
    TempInstall install;
    writeTwoSets(install);
    Rig rig;
    ivorel::ProgramBank& bank = rig.session().instrument().bank();
    bank.setValue(5, kCutoff, 0.25f);
    bank.setValue(5, kAttack, 0.5f);
    bank.setValue(5, kEffType, 12.f);
    for (int b = 0; b < 3; ++b) rig.block();
    rig.openUi();
    rig.block();
    rig.midi({{0, 0xC0, 5, 0}});
    rig.block();
    EXPECT_TRUE(rig.notifications().empty());
    EXPECT_TRUE(rig.stateChangedSent());
    const auto told = rig.uiIdle();
    for (const Rig::UiWrite& w : {Rig::UiWrite{kCutoff, 0.25f}, {kAttack, 0.5f}, {kEffType, 12.f}})
        EXPECT_NE(std::find(told.begin(), told.end(), w), told.end()) << parameterName(w.index);
    for (int b = 0; b < 4; ++b) rig.block();
    EXPECT_TRUE(rig.notifications().empty());
    EXPECT_EQ(rig.session().currentValue(kCutoff), 0.25f);
    EXPECT_EQ(rig.session().currentValue(kAttack), 0.5f);
    EXPECT_NE(rig.port(kCutoff), 0.25f);
    // The host moves one port: only that value changes, and it is stored in program 5.
    rig.port(kReso) = 0.625f;
    rig.block();
    EXPECT_EQ(rig.session().currentValue(kReso), 0.625f);
    EXPECT_EQ(rig.session().instrument().value(5, kReso), 0.625f);
    EXPECT_EQ(rig.session().currentValue(kCutoff), 0.25f);
    EXPECT_TRUE(rig.notifications().empty());
}

// A Multisample the host sets on its port loads that set (on the worker)
// with the program's other values kept, instead of leaving the instrument
// silent until the next program change.
TEST(Lv2Ports, HostSetMultisampleLoadsItsSet) {
    TempInstall install;
    writeTwoSets(install);
    Rig rig;
    for (int b = 0; b < 4; ++b) rig.block();
    rig.session().setValue(kCutoff, 0.5f);
    rig.port(kMultisample) = 1.f;
    for (int b = 0; b < 4; ++b) rig.block();
    EXPECT_EQ(rig.session().loadedSampleSet(), 1);
    EXPECT_EQ(rig.session().instrument().value(0, kMultisample), 1.f);
    EXPECT_EQ(rig.session().currentValue(kCutoff), 0.5f);
    rig.midi({{0, 0x90, 69, 100}});
    rig.block();
    EXPECT_GT(rig.block(), 0.01f);
}

// The set a program names loads on the worker, not in the audio callback;
// notes that arrive while it loads are held and start once it is in place.
TEST(Lv2Worker, SampleSetLoadsOnTheWorkerAndNotesMeanwhileAreKept) {
    TempInstall install;
    writeTwoSets(install);
    Rig rig(false);
    for (int b = 0; b < 3; ++b) rig.block();
    ASSERT_EQ(rig.host.jobs.size(), 1u);  // the first set
    EXPECT_EQ(rig.session().loadedSampleSet(), -1);
    EXPECT_EQ(rig.session().instrument().heldSet(), -1);
    rig.work();
    rig.block();
    EXPECT_EQ(rig.session().loadedSampleSet(), 0);

    rig.session().instrument().bank().setValue(9, kMultisample, 1.f);
    rig.midi({{0, 0xC0, 9, 0}});
    for (int b = 0; b < 3; ++b) rig.block();
    ASSERT_EQ(rig.host.jobs.size(), 1u);
    EXPECT_EQ(rig.session().instrument().heldSet(), 0);  // nothing loaded in the callback
    rig.midi({{0, 0x90, 69, 100}});
    EXPECT_EQ(rig.block(), 0.f);
    EXPECT_EQ(rig.block(), 0.f);
    rig.work();
    EXPECT_EQ(rig.session().instrument().heldSet(), 1);
    rig.block();
    EXPECT_GT(rig.block(), 0.01f);  // the held note sounds
    EXPECT_EQ(rig.session().loadedSampleSet(), 1);
}

// With the worker answering between blocks (an export, or a host's worker
// thread that keeps up), the LV2 build renders what the VST 2 build renders,
// sample for sample, program changes and the notes right after them included.
TEST(Lv2Worker, SameNotesAsTheVst2Build) {
    TempInstall install;
    writeTwoSets(install);
    auto vst = std::make_unique<IvorelSynth>(&testing_support::testHost, IvorelSynth::kNoEditor);
    Rig rig;
    for (auto* bank : {&vst->instrument().bank(), &rig.session().instrument().bank()}) {
        bank->setValue(3, kMultisample, 1.f);
        bank->setValue(3, kRelease, 0.1f);
    }
    struct Step {
        int block;
        Rig::Msg msg;
    };
    const Step steps[] = {{0, {0, 0x90, 60, 100}},    {6, {0, 0xC0, 3, 0}},  {6, {10, 0x90, 64, 90}},
                          {7, {5, 0x90, 67, 80}},     {9, {0, 0x80, 60, 0}}, {14, {0, 0xC0, 0, 0}},
                          {14, {3, 0x90, 69, 110}},   {20, {0, 0xB0, 0, 1}}, {20, {0, 0xC0, 2, 0}},
                          {21, {100, 0x90, 72, 100}}, {30, {0, 0x80, 72, 0}}};
    std::vector<float> l(200), r(200);
    float* out[2] = {l.data(), r.data()};
    for (int b = 0; b < 40; ++b) {
        std::vector<testing_support::MidiList::Msg> msgs;
        for (const Step& s : steps)
            if (s.block == b) {
                rig.midi({s.msg});
                msgs.push_back({s.msg.offset, s.msg.status, s.msg.d1, s.msg.d2});
            }
        testing_support::MidiList list(msgs);
        vst->processEvents(list.list);
        vst->processReplacing(nullptr, out, 200);
        rig.block(200);
        ASSERT_EQ(rig.left, l) << "block " << b;
        ASSERT_EQ(rig.right, r) << "block " << b;
    }
    EXPECT_EQ(rig.session().currentProgram(), 66);
}

// The bundle finds the installation the VST 2 plug-in uses: PREFIX when it
// sits in PREFIX/lib/lv2, PREFIX/bin in the build's layout.
TEST(Lv2Install, BundleFindsTheInstallationOfBothFormats) {
    TempInstall install;
    install.writeSineSet();
    unsetenv("IVOREL_INSTALL_PATH");
    for (const std::string& data : {install.root, install.root + "/bin"}) {
        const std::string bundle = install.root + "/lib/lv2/Ivorel.lv2";
        std::filesystem::create_directories(bundle);
        std::filesystem::create_directories(data);
        if (data != install.root) std::filesystem::rename(install.path("sf.txt"), data + "/sf.txt");
        Rig rig(true, bundle + "/");
        EXPECT_EQ(rig.session().installFolder(), data);
    }
    setenv("IVOREL_INSTALL_PATH", install.root.c_str(), 1);
}

// The panel's own changes reach the host as writes of the UI to the
// parameter's port (and nothing for controls without one); the host's port
// then carries the value back without changing anything.
TEST(Lv2Ui, PanelChangesBecomePortWritesOfTheUi) {
    TempInstall install;
    install.writeSineSet();
    Rig rig;
    std::vector<std::pair<uint32_t, float>> writes;
    rig.plugin().setPortWriter(
        [](void* context, uint32_t port, float value) {
            static_cast<std::vector<std::pair<uint32_t, float>>*>(context)->push_back({port, value});
        },
        &writes);
    rig.session().storeCurrentValue(kCutoff, 0.3f);
    rig.session().reportToHost(kCutoff, 0.3f);
    rig.session().reportToHost(kOpenBank, 1.f);
    rig.session().reportToHost(kIncPatchBtn, 1.f);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (std::pair<uint32_t, float>{static_cast<uint32_t>(portOf(kCutoff)), 0.3f}));
    rig.block();
    rig.port(kCutoff) = writes[0].second;
    rig.block();
    EXPECT_EQ(rig.session().currentValue(kCutoff), 0.3f);
    rig.plugin().setPortWriter(nullptr, nullptr);
    rig.session().reportToHost(kCutoff, 0.4f);
    EXPECT_EQ(writes.size(), 1u);
}

// The values a MIDI program change sets reach the host through the UI's
// writes to their ports, once each; the ports bringing them back change
// nothing: no value, no second load of the program's sample set, no further
// write. An echo that arrives after the next program change does not pull
// the earlier program's values back into it.
TEST(Lv2Ui, ProgramChangeValuesGoToTheHostAsUiWritesAndTheirEchoChangesNothing) {
    TempInstall install;
    writeTwoSets(install);
    Rig rig;
    ivorel::ProgramBank& bank = rig.session().instrument().bank();
    bank.setValue(5, kMultisample, 1.f);
    bank.setValue(5, kCutoff, 0.25f);
    bank.setValue(6, kCutoff, 0.75f);
    bank.setValue(6, kReso, 0.375f);
    for (int b = 0; b < 4; ++b) rig.block();
    rig.openUi();
    // The values of a program the host's ports do not hold, in port order.
    const auto valuesOf = [&](int program) {
        std::vector<Rig::UiWrite> v;
        for (int i = kFirstPortParameter; i <= kLastPortParameter; ++i)
            if (bank.value(program, i) != rig.port(i)) v.push_back({i, bank.value(program, i)});
        return v;
    };
    // The UI that opens writes what the instrument set before: program 0's values.
    bank.setValue(0, kDecay, 0.125f);
    rig.session().selectProgram(0);
    rig.block();
    const auto writes0 = valuesOf(0);
    EXPECT_EQ(writes0, (std::vector<Rig::UiWrite>{{kDecay, 0.125f}}));
    EXPECT_EQ(rig.uiIdle(), writes0);
    rig.hostFollows(writes0);
    rig.block();
    EXPECT_TRUE(rig.uiIdle().empty());
    rig.midi({{0, 0xC0, 5, 0}});
    for (int b = 0; b < 4; ++b) rig.block();
    ASSERT_EQ(rig.session().loadedSampleSet(), 1);
    const int loads = rig.host.scheduled;
    const auto expected = valuesOf(5);
    EXPECT_GE(expected.size(), 3u);
    const auto writes = rig.uiIdle();
    EXPECT_EQ(writes, expected);
    EXPECT_TRUE(rig.uiIdle().empty());
    rig.hostFollows(writes);
    for (int b = 0; b < 4; ++b) {
        rig.block();
        EXPECT_TRUE(rig.notifications().empty()) << "block " << b;
        EXPECT_FALSE(rig.stateChangedSent()) << "block " << b;
    }
    EXPECT_EQ(rig.host.scheduled, loads);
    EXPECT_EQ(rig.session().loadedSampleSet(), 1);
    EXPECT_EQ(rig.session().currentValue(kCutoff), 0.25f);
    EXPECT_TRUE(rig.uiIdle().empty());

    // Program 6 arrives before the host took program 5's writes.
    rig.midi({{0, 0xC0, 0, 0}});
    rig.block();
    const auto back0 = rig.uiIdle();
    EXPECT_EQ(back0.size(), expected.size());
    rig.midi({{0, 0xC0, 6, 0}});
    rig.block();
    rig.hostFollows(back0);
    rig.block();
    EXPECT_EQ(rig.session().currentValue(kCutoff), 0.75f);
    EXPECT_EQ(rig.session().currentValue(kReso), 0.375f);
    EXPECT_EQ(bank.value(6, kCutoff), 0.75f);
    EXPECT_EQ(bank.value(0, kCutoff), kParameterTable[kCutoff].initial);
    const auto expected6 = valuesOf(6);
    const auto writes6 = rig.uiIdle();
    EXPECT_EQ(writes6, expected6);
    EXPECT_EQ(bank.value(0, kCutoff), rig.port(kCutoff));  // the host holds program 0's, so 6's goes out
    EXPECT_NE(std::find(writes6.begin(), writes6.end(), Rig::UiWrite{kCutoff, 0.75f}), writes6.end());
    rig.hostFollows(writes6);
    for (int b = 0; b < 3; ++b) rig.block();
    EXPECT_EQ(rig.session().currentValue(kCutoff), 0.75f);
    EXPECT_TRUE(rig.uiIdle().empty());
}

// A value the host sets on its port is the host's own: the UI does not
// write it back, and the host hears of no state change; a learned
// controller's value is the instrument's own and goes to the host.
TEST(Lv2Ui, HostSetValuesAreNotWrittenBackAndLearnedControllersAre) {
    TempInstall install;
    install.writeSineSet();
    Rig rig;
    for (int b = 0; b < 4; ++b) rig.block();
    rig.openUi();
    rig.port(kReso) = 0.625f;
    rig.block();
    EXPECT_EQ(rig.session().currentValue(kReso), 0.625f);
    EXPECT_TRUE(rig.uiIdle().empty());
    EXPECT_FALSE(rig.stateChangedSent());
    InstrumentProbe::mapController(rig.session().instrument(), 3, kCutoff);
    rig.midi({{0, 0xB0, 3, 0}});
    rig.block();
    EXPECT_TRUE(rig.stateChangedSent());
    const float cutoff = rig.session().currentValue(kCutoff);
    EXPECT_EQ(rig.uiIdle(), (std::vector<Rig::UiWrite>{{kCutoff, cutoff}}));
    // Changes while no UI shows the panel are written when one opens.
    rig.plugin().setPortWriter(nullptr, nullptr);
    rig.midi({{0, 0xB0, 3, 64}});
    rig.block();
    EXPECT_TRUE(rig.uiIdle().empty());
    rig.openUi();
    EXPECT_EQ(rig.uiIdle(), (std::vector<Rig::UiWrite>{{kCutoff, rig.session().currentValue(kCutoff)}}));
}

// state:StateChanged goes out with the block after a change the host cannot
// know of, and never for the host's own changes (its ports, a restore).
TEST(Lv2State, HostHearsOfStateChangesItDidNotMake) {
    TempInstall install;
    install.writeSineSet();
    Rig rig;
    for (int b = 0; b < 4; ++b) rig.block();
    EXPECT_FALSE(rig.stateChangedSent());
    const State saved = rig.save();
    char name[] = "Renamed";
    struct Case {
        const char* what;
        std::function<void()> act;
        bool changed;
    };
    const Case cases[] = {
        {"MIDI program change",
         [&] {
             rig.midi({{0, 0xC0, 2, 0}});
         },
         true},
        {"nothing", [] {}, false},
        {"host moves a port", [&] { rig.port(kAttack) = 0.5f; }, false},
        {"restore", [&] { EXPECT_EQ(rig.restore(saved), LV2_STATE_SUCCESS); }, false},
        {"panel renames the program", [&] { rig.session().setProgramName(name); }, true},
        {"panel sets a value", [&] { rig.session().setValue(kDecay, 0.25f); }, true},
        {"learn switched on", [&] { rig.session().setValue(kLearn, 1.f); }, true},
        {"a controller makes the first half of a pairing",
         [&] {
             rig.midi({{0, 0xB0, 7, 64}});
         },
         false},
        {"the panel's touch completes it", [&] { rig.session().learnTouch(kCutoff); }, true},
        {"learn switched on again", [&] { rig.session().setValue(kLearn, 1.f); }, true},
        {"the panel's touch makes the first half", [&] { rig.session().learnTouch(kReso); }, false},
        {"a controller completes it",
         [&] {
             rig.midi({{0, 0xB0, 8, 64}});
         },
         true},
    };
    for (const Case& c : cases) {
        c.act();
        rig.block();
        EXPECT_EQ(rig.stateChangedSent(), c.changed) << c.what;
        rig.block();
        EXPECT_FALSE(rig.stateChangedSent()) << c.what << ", the block after";
    }
    EXPECT_EQ(rig.session().instrument().mappedParameter(7), kCutoff);
    EXPECT_EQ(rig.session().instrument().mappedParameter(8), kReso);
}

TEST(Lv2Plugin, RefusesAHostWithoutUridMap) {
    TempInstall install;
    const LV2_Feature* none[] = {nullptr};
    const LV2_Descriptor* d = pluginDescriptor();
    EXPECT_EQ(d->instantiate(d, 44100, "", none), nullptr);
    EXPECT_STREQ(d->URI, kPluginUri);
    EXPECT_NE(d->extension_data(LV2_STATE__interface), nullptr);
    EXPECT_NE(d->extension_data(LV2_WORKER__interface), nullptr);
    EXPECT_EQ(d->extension_data("urn:nothing"), nullptr);
}
