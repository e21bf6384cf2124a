// Loads the built plug-in library the way a host does and drives it only
// through the binary interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "support/TestHost.h"
#include "support/TestInstall.h"

using testing_support::MidiList;
using testing_support::TempInstall;

namespace {

// Owns the dlopen handle for one test. Each test declares it after TempInstall, so the library is
// unloaded while the installation object still exists.
struct Library {
    // RTLD_NOW resolves every function reference at load, so a missing symbol fails here and not
    // in the middle of a test. RTLD_LOCAL keeps the library's symbols out of later global lookups.
    // On failure the handle stays null.
    Library() { handle = dlopen(IVOREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL); }
    ~Library() {
        if (handle) dlclose(handle);
    }
    // Gives null for a name the library does not export. Assert the handle first: on Linux a null
    // handle means RTLD_DEFAULT, and dlsym would search the process itself.
    vst::EntryProc entry(const char* name) const {
        return reinterpret_cast<vst::EntryProc>(dlsym(handle, name));
    }
    void* handle = nullptr;
};

// Sends one opcode through the effect's own dispatcher pointer, as a host would. Arguments an
// opcode does not use default to zero or null.
vst::intptr call(vst::Effect* e, vst::int32 op, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                 float opt = 0.f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
}

}  // namespace

// The same entry is called twice in one loaded library: the refusal must give null and must not
// stop the next, acceptable host from getting an effect.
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
    // Program indices count from 0 and default names from 1, so index 1023 is the last of the 1024
    // programs and reads "Ivorel 1024". Index 1024 is one past the end and must return 0.
    EXPECT_EQ(call(e, vst::effGetProgramNameIndexed, 1023, 0, text), 1);
    EXPECT_STREQ(text, "Ivorel 1024");
    EXPECT_EQ(call(e, vst::effGetProgramNameIndexed, 1024, 0, text), 0);
    vst::PinProperties pin{};
    EXPECT_EQ(call(e, vst::effGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Ivorel 1");

    // Null pointers, wild indices and unknown opcodes are answered safely.
    for (int op = 0; op < 80; ++op) {
        // Closing would end the instance that the remaining opcodes and the checks after the loop
        // still use.
        if (op == vst::effClose) continue;
        call(e, op, -7, -1, nullptr, 0.f);
        call(e, op, 100000, 1 << 30, nullptr, 1e30f);
    }
    // Program 5000 is outside 0..1023, so the request is ignored and the current program is still
    // 0. This also shows that the wild values sent in the loop selected nothing.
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
    // The rate travels in the float argument and the block size in the value argument. Both are
    // set before the mains are switched on and processing starts; the end of the test undoes these
    // steps in reverse order.
    call(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.f);
    call(e, vst::effSetBlockSize, 0, 512);
    call(e, vst::effMainsChanged, 0, 1);
    call(e, vst::effStartProcess);
    std::vector<float> l(512), r(512);
    float* out[2] = {l.data(), r.data()};
    float peak = 0.f;
    for (int block = 0; block < 20; ++block) {
        if (block == 2) {  // the sample set loads during the first two blocks
            // Note-on for note 69 at velocity 110, ten frames into the block. Events are handed
            // over before the processReplacing call that renders their block.
            MidiList notes({{10, 0x90, 69, 110}});
            EXPECT_EQ(call(e, vst::effProcessEvents, 0, 0, notes.list), 1);
        }
        // 123 lies above the limit of 4 checked below, so a left frame the plug-in skipped fails
        // the test instead of passing as sound.
        std::fill(l.begin(), l.end(), 123.f);  // garbage: every frame must be written
        e->processReplacing(e, nullptr, out, 512);
        for (int i = 0; i < 512; ++i) {
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
            ASSERT_LT(std::fabs(l[i]), 4.f);
            peak = std::max(peak, std::fabs(l[i]));
        }
    }
    EXPECT_GT(peak, 0.05f);
    call(e, vst::effStopProcess);
    call(e, vst::effMainsChanged, 0, 0);
    call(e, vst::effClose);
}
