// Loads the built plug-in library the way a host does and drives it only
// through the binary interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestInstall.h"

using testing_support::MidiList;
using testing_support::TempInstall;

namespace {

// Keeps the plug-in mapped while the object lives. RTLD_NOW resolves symbols at load, so an
// undefined function gives a null handle here and not trouble in the middle of a test. Effects
// have to be closed first, because dlclose can unmap the code their function pointers lead to.
struct Library {
    Library() { handle = dlopen(IVOREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL); }
    ~Library() {
        if (handle) dlclose(handle);
    }
    vst::EntryProc entry(const char* name) const { return reinterpret_cast<vst::EntryProc>(dlsym(handle, name)); }
    void* handle = nullptr;
};

vst::intptr call(vst::Effect* e, vst::int32 op, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                 float opt = 0.f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
}

}  // namespace

TEST(BinaryInterface, ExportsBothEntriesAndRefusesVeryOldHosts) {
    TempInstall install;
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_NE(lib.entry("VSTPluginMain"), nullptr);
    ASSERT_NE(lib.entry("main"), nullptr);
    EXPECT_EQ(lib.entry("main")(&testing_support::oldHost), nullptr);
    vst::Effect* e = lib.entry("main")(&testing_support::testHost);
    ASSERT_NE(e, nullptr);
    call(e, vst::effClose);
}

TEST(BinaryInterface, DeclaresAnInstrumentWithItsTables) {
    TempInstall install;
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    vst::Effect* e = lib.entry("VSTPluginMain")(&testing_support::testHost);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, vst::kEffectMagic);
    EXPECT_EQ(e->numPrograms, 1024);
    EXPECT_EQ(e->numParams, 53);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, vst::fourCC('k', 'v', 'I', 'r'));
    EXPECT_TRUE(e->flags & vst::kFlagIsSynth);
    EXPECT_TRUE(e->flags & vst::kFlagCanReplacing);
    EXPECT_TRUE(e->flags & vst::kFlagProgramChunks);
    EXPECT_EQ(e->object != nullptr, true);
    EXPECT_EQ(call(e, vst::effGetPlugCategory), vst::kPlugCategorySynth);
    EXPECT_EQ(call(e, vst::effGetVstVersion), 2400);

    char text[256];
    call(e, vst::effGetParamName, 9, 0, text);
    EXPECT_STREQ(text, "Multisample");
    call(e, vst::effGetParamLabel, 0, 0, text);
    EXPECT_STREQ(text, "PatchSelct");
    char receive[] = "receiveVstMidiEvent";
    EXPECT_EQ(call(e, vst::effCanDo, 0, 0, receive), 1);
    // 1023 is the last index of 1024 programs, and the names count from 1, so it reads "Ivorel
    // 1024"; index 1024 is refused with 0.
    EXPECT_EQ(call(e, vst::effGetProgramNameIndexed, 1023, 0, text), 1);
    EXPECT_STREQ(text, "Ivorel 1024");
    EXPECT_EQ(call(e, vst::effGetProgramNameIndexed, 1024, 0, text), 0);
    vst::PinProperties pin{};
    EXPECT_EQ(call(e, vst::effGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Ivorel 1");

    // Null pointers, wild indices and unknown opcodes are answered safely.
    for (int op = 0; op < 80; ++op) {
        // effClose would end the effect while the loop still has opcodes to send through it.
        if (op == vst::effClose) continue;
        call(e, op, -7, -1, nullptr, 0.f);
        call(e, op, 100000, 1 << 30, nullptr, 1e30f);
    }
    // The loop has also sent effSetProgram with -1 and 1 << 30. Program 0 is still current after
    // those and 5000, so an index out of range is ignored, not clamped to 1023.
    call(e, vst::effSetProgram, 0, 5000);
    EXPECT_EQ(call(e, vst::effGetProgram), 0);
    e->setParameter(e, 999, 1.f);
    EXPECT_EQ(e->getParameter(e, -1), 0.f);
    call(e, vst::effClose);
}

TEST(BinaryInterface, PlaysANoteThroughTheHostSequence) {
    TempInstall install;
    install.writeSineSet();
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    vst::Effect* e = lib.entry("VSTPluginMain")(&testing_support::testHost);
    ASSERT_NE(e, nullptr);
    call(e, vst::effOpen);
    call(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.f);
    call(e, vst::effSetBlockSize, 0, 512);
    call(e, vst::effMainsChanged, 0, 1);
    call(e, vst::effStartProcess);
    std::vector<float> l(512), r(512);
    float* out[2] = {l.data(), r.data()};
    float peak = 0.f;
    for (int block = 0; block < 20; ++block) {
        if (block == 2) {  // the sample set loads during the first two blocks
            // The list ends with this scope, before processReplacing runs, so the plug-in has to
            // take what it needs from the events during the call.
            MidiList notes({{10, 0x90, 69, 110}});
            EXPECT_EQ(call(e, vst::effProcessEvents, 0, 0, notes.list), 1);
        }
        std::fill(l.begin(), l.end(), 123.f);  // garbage: every frame must be written
        e->processReplacing(e, nullptr, out, 512);
        for (int i = 0; i < 512; ++i) {
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
            // 123 is finite, so this bound, not the check above, catches a left frame that was not
            // written.
            ASSERT_LT(std::fabs(l[i]), 4.f);
            peak = std::max(peak, std::fabs(l[i]));
        }
    }
    EXPECT_GT(peak, 0.05f);
    call(e, vst::effStopProcess);
    call(e, vst::effMainsChanged, 0, 0);
    call(e, vst::effClose);
}

namespace {

// Drives one instance through the dispatcher only, one 441-frame block at a time.
struct AbiRig {
    // 441 frames at 44100 Hz are 10 ms, so 100 blocks make a second. out points into l and r,
    // which are declared before it and must not be resized. When the entry returns null, e stays
    // null and the test's first assertion stops it.
    AbiRig() : l(441), r(441), out{l.data(), r.data()} {
        install.writeSineSet();
        e = lib.entry("VSTPluginMain")(&testing_support::testHost);
        if (!e) return;
        call(e, vst::effOpen);
        call(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.f);
        call(e, vst::effSetBlockSize, 0, 441);
        call(e, vst::effMainsChanged, 0, 1);
    }
    // The body runs before the members are destroyed, so the effect is closed while lib still has
    // its code loaded.
    ~AbiRig() {
        if (e) call(e, vst::effClose);
    }
    void midi(int status, int d1, int d2) {
        MidiList list({{0, status, d1, d2}});
        call(e, vst::effProcessEvents, 0, 0, list.list);
    }
    float block() {
        e->processReplacing(e, nullptr, out, 441);
        float peak = 0.f;
        for (float x : l) peak = std::max(peak, std::fabs(x));
        return peak;
    }
    TempInstall install;
    Library lib;
    vst::Effect* e = nullptr;
    std::vector<float> l, r;
    float* out[2];
};

}  // namespace

TEST(BinaryInterface, TwoSilentBlocksAfterAProgramChange) {
    AbiRig rig;
    ASSERT_NE(rig.e, nullptr);
    EXPECT_EQ(rig.block(), 0.f);  // construction: the set is requested...
    EXPECT_EQ(rig.block(), 0.f);  // ...and loaded in the second block
    rig.midi(0x90, 69, 100);
    EXPECT_GT(rig.block(), 0.f);

    call(rig.e, vst::effSetProgram, 0, 3);
    EXPECT_EQ(call(rig.e, vst::effGetProgram), 3);
    rig.midi(0x90, 69, 100);
    // The note was sent right after the program change. It is not heard in the two silent blocks,
    // but it is not lost: the third block sounds without a new note.
    EXPECT_EQ(rig.block(), 0.f);
    EXPECT_EQ(rig.block(), 0.f);
    EXPECT_GT(rig.block(), 0.f);
}

TEST(BinaryInterface, NoteHasItsPitchAndEnvelope) {
    AbiRig rig;
    ASSERT_NE(rig.e, nullptr);
    // Attack 0.5 (0.6 s), full sustain, release 0.5 (about 0.5 s).
    rig.e->setParameter(rig.e, 10, 0.5f);
    rig.e->setParameter(rig.e, 13, 0.5f);
    rig.block();
    rig.block();
    rig.midi(0x90, 69, 127);
    std::vector<float> peaks, tone;
    for (int b = 0; b < 100; ++b) {  // one second held
        peaks.push_back(rig.block());
        // From 0.7 s on the attack is over and the level steady. Thirty blocks give 13230 samples,
        // about 132 periods of 440 Hz, well above the 50 crossings asked for below.
        if (b >= 70) tone.insert(tone.end(), rig.l.begin(), rig.l.end());
    }
    rig.midi(0x80, 69, 0);
    for (int b = 0; b < 80; ++b) peaks.push_back(rig.block());

    // The attack rises over 0.6 s, the sustain holds, the release falls to silence.
    EXPECT_LT(peaks[5], 0.5f * peaks[80]);
    // Block numbers are hundredths of a second: 30 and 55 lie inside the attack, 90 and 99 in the
    // sustain, and 130 and 175 come 0.3 s and 0.75 s after the note-off at 100.
    EXPECT_LT(peaks[30], peaks[55]);
    EXPECT_NEAR(peaks[90], peaks[99], 0.05f * peaks[99]);
    EXPECT_LT(peaks[130], 0.5f * peaks[99]);
    EXPECT_LT(peaks[175], 1e-6f);

    // Rising zero crossings, placed between samples by linear interpolation: -0.2 at i - 1 and 0.3
    // at i give i - 1 + 0.4.
    std::vector<double> crossings;
    for (std::size_t i = 1; i < tone.size(); ++i)
        if (tone[i - 1] <= 0.f && tone[i] > 0.f) crossings.push_back(i - 1 + tone[i - 1] / (tone[i - 1] - tone[i]));
    ASSERT_GT(crossings.size(), 50u);
    // n crossings enclose n - 1 periods, and the first and last alone set the span.
    const double hz = 44100.0 * (crossings.size() - 1) / (crossings.back() - crossings.front());
    // The difference is in cents, 1200 to the octave; 5 cents at 440 Hz are about 1.3 Hz.
    EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 5.0) << hz << " Hz";
}
