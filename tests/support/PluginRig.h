#pragma once
// One plug-in object on a test installation with the sine set, driven the
// way a host drives it: blocks of audio and lists of MIDI messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/plugin/IvorelSynth.h"
#include "tests/support/AudioBlock.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestInstall.h"

namespace testing_support {

struct PluginRig {
    // The plug-in (with its editor where one is built), then `warmBlocks`
    // blocks of 256 frames, in which the sample set loads.
    explicit PluginRig(int warmBlocks = 0) {
        install.writeSineSet();
        synth = std::make_unique<ivorel::IvorelSynth>(&testHost);
        for (int b = 0; b < warmBlocks; ++b) block();
    }
    // Renders one block (replacing, or added to `fill`); keeps the left
    // channel in `last` and returns the block's peak.
    float block(int frames = 256, bool replacing = true, float fill = 0.f) {
        Block b(frames, fill);
        if (replacing)
            synth->processReplacing(nullptr, b.ptrs, frames);
        else
            synth->process(nullptr, b.ptrs, frames);
        last = b.l;
        return b.peak();
    }
    void midi(std::initializer_list<MidiList::Msg> msgs) {
        MidiList list(msgs);
        EXPECT_EQ(synth->processEvents(list.list), 1);
    }

    TempInstall install;
    std::unique_ptr<ivorel::IvorelSynth> synth;
    std::vector<float> last;
};

}  // namespace testing_support
