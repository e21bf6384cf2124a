// The audio thread allocates nothing once a sample set is loaded: this binary
// counts every operator new (support/CountingNew.h) while notes, controllers, bends and every effect
// type are rendered.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "core/plugin/IvorelSynth.h"
#include "tests/support/CountingNew.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;
using testing_support::MidiList;

// Two blocks are rendered before the counter is read, so what loading the set allocates falls
// outside the measured span. The test's own buffers and event lists are built before it too,
// because the counter would see them as well.
TEST(RealTime, RenderingAndMidiAllocateNothing) {
    testing_support::TempInstall install;
    install.writeSineSet();
    auto synth = std::make_unique<IvorelSynth>(&testing_support::testHost);
    std::vector<float> l(512), r(512);
    float* out[2] = {l.data(), r.data()};
    synth->processReplacing(nullptr, out, 512);
    synth->processReplacing(nullptr, out, 512);  // the set is loaded now
    // The three notes start at frames 0, 10 and 20 of the block. Controller 64 at 127 holds the
    // sustain pedal down, so the release of note 64 arrives while the pedal is held, and the pedal
    // comes up only in the second list.
    MidiList notes({{0, 0x90, 60, 100},
                    {10, 0x90, 64, 90},
                    {20, 0x90, 67, 80},
                    {0, 0xB0, 64, 127},
                    {0, 0xE0, 0, 80},
                    {0, 0xB0, 1, 64},
                    {0, 0xB0, 7, 100},
                    {0, 0x80, 64, 0}});
    MidiList releases({{0, 0xB0, 64, 0}, {0, 0x80, 60, 0}, {0, 0xB0, 123, 0}});
    synth->setParameter(kEnsMix, 0.5f);
    synth->setParameter(kDelMix1, 0.3f);
    synth->setParameter(kEffMix, 0.6f);

    const long before = testing_support::allocationCount();
    for (int type = 0; type < kNumEffectTypes; ++type) {
        synth->setParameter(kEffType, static_cast<float>(type));
        synth->processEvents(notes.list);
        synth->processReplacing(nullptr, out, 512);
        // In VST 2 this call adds to the output buffers instead of overwriting them, so both ways
        // of rendering are counted.
        synth->process(nullptr, out, 512);
        synth->processEvents(releases.list);
        synth->processReplacing(nullptr, out, 512);
    }
    EXPECT_EQ(testing_support::allocationCount() - before, 0);
}
