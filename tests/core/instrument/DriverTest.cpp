#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/base/RegularFile.h"
#include "core/instrument/Instrument.h"
#include "tests/support/AudioBlock.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;
using testing_support::Block;

namespace {
// The sine set on a test installation, then the instrument on it.
struct SineInstall {
    SineInstall() { install.writeSineSet(); }
    testing_support::TempInstall install;
};
struct Rig : SineInstall, testing_support::InstrumentRig {
    // Then `warmBlocks` blocks of 256 frames, in which the sample set loads.
    explicit Rig(int warmBlocks = 0) : InstrumentRig(install.root) {
        for (int b = 0; b < warmBlocks; ++b) block();
    }
};
}  // namespace

TEST(Driver, MasterGainCurve) {
    struct Case {
        float v, gain;
    } cases[] = {{0.f, 0.f}, {0.25f, 4.f}, {0.5f, 8.f}, {0.75f, 9.35f}, {1.f, 95.80f}};
    for (const Case& c : cases) EXPECT_NEAR(masterGain(c.v), c.gain, 0.01f) << c.v;
    EXPECT_EQ(masterGain(std::nanf("")), 0.f);
    // Beyond 0..1 the gain is that of the nearer end.
    EXPECT_EQ(masterGain(-INFINITY), 0.f);
    EXPECT_EQ(masterGain(-1e30f), 0.f);
    EXPECT_EQ(masterGain(1e30f), masterGain(1.f));
    EXPECT_EQ(masterGain(INFINITY), masterGain(1.f));
    // Above 0.5 the gain keeps double precision (the float form rounds 0.75
    // to 0x1.2b3908p+3 and 0.6 to 0x1.02f09ep+3).
    EXPECT_EQ(masterGain(0.75f), 0x1.2b390854p+3);
    EXPECT_EQ(masterGain(0.6f), 0x1.02f09d8ep+3);
}

TEST(Driver, BlocksAreCutIntoTenMillisecondSlices) {
    Rig rig;
    rig.block(64);
    rig.block(64);  // the set loads in the second block
    ASSERT_EQ(rig.instrument.loadedSet(), 0);
    ASSERT_EQ(rig.instrument.engineClock(), 0u);
    rig.block(1000);  // 440 + 440 + 120
    EXPECT_EQ(rig.instrument.engineClock(), 1000u);
    EXPECT_EQ(rig.instrument.sliceCounter(), 1000u / 120u);
    rig.block(256);  // one slice of 256
    EXPECT_EQ(rig.instrument.engineClock(), 1256u);
    EXPECT_EQ(rig.instrument.sliceCounter(), 1256u / 256u);
    rig.block(0);  // nothing rendered, nothing changed
    EXPECT_EQ(rig.instrument.engineClock(), 1256u);
}

TEST(Driver, TwoSilentBlocksAfterAProgramChangeThenSound) {
    Rig rig;
    rig.midi({{0, 0x90, 69, 100}});  // no set loaded yet: the note waits
    EXPECT_EQ(rig.block(512), 0.f);
    EXPECT_EQ(rig.block(512), 0.f);  // loads the set
    EXPECT_EQ(rig.instrument.engine().voiceCount(), 0u);
    EXPECT_GT(rig.block(512), 0.01f);
    EXPECT_EQ(rig.instrument.engine().voiceCount(), 1u);

    rig.instrument.selectProgram(0);  // same set: no file reading, still two silent blocks
    rig.midi({{0, 0x90, 69, 100}});
    EXPECT_EQ(rig.block(512), 0.f);
    EXPECT_EQ(rig.block(512), 0.f);
    EXPECT_GT(rig.block(512), 0.01f);
}

// A second instrument switching to a set the first one holds takes its
// samples from memory: its set load reads no file, and it sounds the same.
TEST(Driver, ASecondInstanceOfALoadedSetReadsNoFile) {
    Rig first(2);
    ASSERT_EQ(first.instrument.loadedSet(), 0);
    testing_support::InstrumentRig second(first.install.root);
    const uint64_t before = bytesReadFromFiles();
    second.block();
    second.block();  // the set loads here
    EXPECT_EQ(bytesReadFromFiles() - before, 0u);
    ASSERT_EQ(second.instrument.loadedSet(), 0);
    ASSERT_EQ(second.instrument.engine().zoneCount(), first.instrument.engine().zoneCount());
    for (int i = 0; i < first.instrument.engine().zoneCount(); ++i)
        EXPECT_EQ(second.instrument.engine().zone(i).samples.get(), first.instrument.engine().zone(i).samples.get());
    first.midi({{0, 0x90, 69, 100}});
    second.midi({{0, 0x90, 69, 100}});
    for (int b = 0; b < 4; ++b) {
        first.block(512);
        second.block(512);
        EXPECT_EQ(second.last, first.last) << "block " << b;
    }
}

TEST(Driver, NotesBeforeTheFirstLoadStartWhereSoundBegins) {
    // Early notes (with frame offsets, one let go early, one pedalled) sound
    // exactly as the same notes sent at the start of the first sounding block.
    Rig early, late;
    early.midi({{100, 0x90, 69, 100}, {200, 0x90, 72, 90}, {300, 0x80, 72, 0}});
    early.block(512);
    early.midi({{0, 0xB0, 64, 127}, {10, 0x90, 76, 80}, {20, 0x80, 76, 0}});
    early.block(512);
    late.block(512);
    late.block(512);
    late.midi({{0, 0xB0, 64, 127},
               {0, 0x90, 69, 100},
               {0, 0x90, 72, 90},
               {0, 0x80, 72, 0},
               {0, 0x90, 76, 80},
               {0, 0x80, 76, 0}});
    std::vector<float> a, b;
    for (int i = 0; i < 20; ++i) {
        EXPECT_GT(early.block(512), i == 0 ? 0.001f : 0.f);
        a.insert(a.end(), early.last.begin(), early.last.end());
        late.block(512);
        b.insert(b.end(), late.last.begin(), late.last.end());
    }
    EXPECT_NE(early.last[0], 0.f) << "sound from the block's first frame";
    EXPECT_EQ(a, b);
    // Pedal up: the pedalled note ends like the late one.
    early.midi({{0, 0xB0, 64, 0}});
    late.midi({{0, 0xB0, 64, 0}});
    EXPECT_EQ(early.instrument.engine().voiceCount(), late.instrument.engine().voiceCount());
}

TEST(Driver, AccumulatingFormIsSilentForOneBlockAndProcessesWhatTheHostHad) {
    Rig rig;
    EXPECT_EQ(rig.block(256, false, 0.5f), 0.f);  // loads at once, clears the block
    ASSERT_EQ(rig.instrument.loadedSet(), 0);
    // The host's content passes the chain (bypassed), the DC blocker and the
    // dry delays, then the master gain of 8.
    Block b(256, 0.f);
    b.l[0] = 0.01f;
    rig.instrument.render(b.ptrs, 256, false);
    EXPECT_NEAR(b.l[0], 0.08f, 1e-4f);
}

TEST(Driver, VolumeZeroSilences) {
    Rig rig;
    rig.instrument.setValue(kVol, 0.f);
    rig.midi({{0, 0x90, 60, 127}});
    float peak = 0.f;
    for (int i = 0; i < 6; ++i) peak = std::max(peak, rig.block(512));
    EXPECT_EQ(peak, 0.f);
}

// A value set between blocks applies from the next slice on, whatever came
// before it (NaN, -0, out of range): Vol's gain, slice by slice, on a held note.
TEST(Driver, ValueSetBetweenBlocksActsFromTheNextSlice) {
    Rig rig(2);
    rig.midi({{0, 0x90, 60, 127}});
    for (int i = 0; i < 20; ++i) rig.block(440);  // past the attack
    rig.instrument.setValue(kVol, 0.5f);
    const float reference = rig.block(440);
    ASSERT_GT(reference, 0.f);
    const float volumes[] = {0.25f, 0.f, 0.5f, std::nanf(""), 0.75f, -0.f, 1e30f, 0.5f, -1.f, 0.25f};
    for (float v : volumes) {
        rig.instrument.setValue(kVol, v);
        const float peak = rig.block(440);  // one slice
        EXPECT_NEAR(peak / reference, masterGain(v) / masterGain(0.5f), 0.05 * masterGain(v) / masterGain(0.5f)) << v;
    }
}

TEST(Driver, AutomatedSampleSetChangeSilencesUntilTheNextProgramChange) {
    Rig rig;
    rig.block(64);
    rig.block(64);
    rig.midi({{0, 0x90, 69, 100}});
    EXPECT_GT(rig.block(512), 0.f);
    rig.instrument.setValue(kMultisample, 3.f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.block(512), 0.f);
    rig.instrument.setValue(kMultisample, 0.f);  // back to the loaded set
    EXPECT_GT(rig.block(512), 0.f);
    // Negative or NaN positions never alias the loader's markers.
    rig.instrument.setValue(kMultisample, -1.5f);
    for (int i = 0; i < 4; ++i) rig.block(64);
    EXPECT_GE(rig.instrument.loadedSet(), 0);
}

TEST(Driver, SampleRateIsFixedOnceAudioHasStarted) {
    Rig rig;
    rig.setHostSampleRate(48000.f);
    rig.block(64);
    rig.block(64);
    rig.block(1000);
    EXPECT_EQ(rig.instrument.engineSampleRate(), 48000.f);
    EXPECT_EQ(rig.instrument.sliceCounter(), 1000u / (1000u - 2u * 479u));
    rig.setHostSampleRate(96000.f);
    rig.block(64);
    EXPECT_EQ(rig.instrument.engineSampleRate(), 48000.f);
}

TEST(Driver, NoteSoundsAtFourHundredFortyHertz) {
    Rig rig;
    rig.block(64);
    rig.block(64);
    rig.midi({{0, 0x90, 69, 100}});
    std::vector<float> out;
    for (int i = 0; i < 100; ++i) {
        rig.block(441);
        out.insert(out.end(), rig.last.begin(), rig.last.end());
    }
    // Period from the first and last rising zero crossing of the last 0.3 s,
    // interpolated between samples.
    std::vector<double> crossings;
    for (std::size_t i = out.size() * 7 / 10 + 1; i < out.size(); ++i)
        if (out[i - 1] <= 0.f && out[i] > 0.f) crossings.push_back(i - 1 + out[i - 1] / (out[i - 1] - out[i]));
    ASSERT_GT(crossings.size(), 100u);
    const double hz = 44100.0 * (crossings.size() - 1) / (crossings.back() - crossings.front());
    EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 5.0) << hz << " Hz";
}

// Every sample rate times every block size, with the host's buffers filled
// with garbage first: every frame is written, finite and bounded, and the
// note sounds.
TEST(Driver, SweepOfRatesAndBlockSizesWritesEveryFrame) {
    for (float rate : {44100.f, 48000.f, 96000.f, 192000.f}) {
        for (int block : {1, 7, 64, 4096}) {
            Rig rig;
            rig.setHostSampleRate(rate);
            rig.instrument.setValue(kEffType, 29.f);  // a crossfade type, scratch arrays in use
            rig.instrument.setValue(kEffMix, 0.7f);
            rig.instrument.setValue(kEnsMix, 0.5f);
            rig.instrument.setValue(kDelMix1, 0.4f);
            const int total = static_cast<int>(rate * 0.25f);
            float peak = 0.f;
            bool noted = false;
            for (int done = 0, n = 0; done < total; done += block, ++n) {
                if (n == 2 && !noted) {
                    rig.midi({{0, 0x90, 60, 110}});
                    noted = true;
                }
                Block b(block, 1e6f);
                rig.instrument.render(b.ptrs, block, true);
                for (int i = 0; i < block; ++i) {
                    ASSERT_TRUE(std::isfinite(b.l[i]) && std::isfinite(b.r[i])) << rate << " " << block;
                    ASSERT_LT(std::fabs(b.l[i]), 10.f) << rate << " " << block << " frame " << i;
                    ASSERT_LT(std::fabs(b.r[i]), 10.f) << rate << " " << block << " frame " << i;
                }
                peak = std::max(peak, b.peak());
            }
            EXPECT_GT(peak, 0.01f) << rate << " " << block;
        }
    }
}

namespace {
// Calls f on a thread of its own, as the host's or the editor's thread would.
template <class F>
void fromAnotherThread(F f) {
    std::thread t(f);
    t.join();
}

// A rig with the sound loaded and the first delay echoing for 0.09 s at a
// feedback of 0.9, so effect memories hold sound for a long while.
struct EchoRig : Rig {
    EchoRig() {
        instrument.setValue(kDelTime1, 0.3f);
        instrument.setValue(kDelFeed1, 0.9f);
        instrument.setValue(kDelMix1, 0.5f);
        block();
        block();
    }
};
}  // namespace

// Stops and clears asked for from another thread take effect at the top of
// the next block, each on its own.
TEST(Driver, RequestsFromAnotherThreadActAtTheNextBlock) {
    {
        // The same as all notes off among the events of that block.
        Rig requested(2), controller(2);
        for (Rig* rig : {&requested, &controller}) {
            rig->midi({{0, 0x90, 69, 100}});
            rig->block();
            ASSERT_GT(rig->block(), 0.05f);
        }
        fromAnotherThread([&] { requested.instrument.stopAllVoices(); });
        controller.midi({{0, 0xB0, 123, 0}});
        for (int b = 0; b < 4; ++b) {
            requested.block();
            controller.block();
            ASSERT_EQ(requested.last, controller.last) << "block " << b;
        }
        EXPECT_LT(requested.block(), 1e-6f);  // only the DC blocker's tail was left
    }
    {
        EchoRig rig;
        rig.midi({{0, 0x90, 69, 100}});
        for (int b = 0; b < 20; ++b) rig.block();
        rig.midi({{0, 0xB0, 123, 0}});  // all notes off, on the audio thread: the echoes go on
        EXPECT_GT(rig.block(), 0.05f);
        EXPECT_GT(rig.block(), 0.05f);
        fromAnotherThread([&] { rig.instrument.clearEffects(); });
        EXPECT_LT(rig.block(), 1e-12f);
    }
}

// A stop and a clear asked for in the same block both happen, before the
// notes the host sends for the next block: a note there sounds exactly as
// on a fresh instrument with nothing held and nothing echoing.
TEST(Driver, StopAndClearInOneBlockComeBeforeTheNextBlocksNotes) {
    EchoRig used, fresh;
    used.midi({{0, 0x90, 69, 100}, {0, 0x90, 76, 100}});
    for (int b = 0; b < 20; ++b) used.block();
    fromAnotherThread([&] {
        used.instrument.stopAllVoices();
        used.instrument.clearEffects();
    });
    used.midi({{0, 0x90, 60, 100}});
    fresh.midi({{0, 0x90, 60, 100}});
    // Eight blocks: less than the echo time, whose ring positions a clear
    // keeps (the two rings are at different places).
    for (int b = 0; b < 8; ++b) {
        const float peak = used.block();
        if (b > 0) {
            EXPECT_GT(peak, 0.05f) << "block " << b;  // the first slice of a voice starts from silence
        }
        const std::vector<float> got = used.last;
        fresh.block();
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], fresh.last[i], 1e-6f) << "block " << b << " frame " << i;
    }
}

// A program change inside the event list stops and clears at once, on the
// audio thread: a note later in the same list is not stopped with the rest.
TEST(Driver, ProgramChangeInTheEventsStopsOnlyTheNotesBeforeIt) {
    Rig rig(2);
    rig.midi({{0, 0x90, 69, 100}, {0, 0xC0, 1, 0}, {0, 0x90, 60, 100}});
    EXPECT_EQ(rig.block(), 0.f);  // the two silent blocks of the program's set
    EXPECT_EQ(rig.block(), 0.f);
    rig.block();
    EXPECT_GT(rig.block(), 0.05f);
    rig.midi({{0, 0x80, 60, 0}});  // the note that sounds was the later one
    for (int b = 0; b < 40; ++b) rig.block();
    EXPECT_LT(rig.block(), 1e-6f);
}
