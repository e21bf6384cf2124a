// MIDI intake: all events of a call are handled at once, before the block
// they precede; only note-on uses the frame offset.
#include <cstdint>

#include "core/plugin/AudioThread.h"
#include "core/plugin/IvorelSynth.h"

namespace ivorel {

int32 IvorelSynth::processEvents(vst::Events* events) {
    if (!events) return 1;
    AudioThreadScope scope;
    servicePendingRequests();
    SliceContext ctx;
    fillContext(ctx);
    const int32 count = events->numEvents;
    // The list is declared with two slots and allocated longer by the host:
    // index through a pointer to the first slot, not through the array.
    vst::Event* const* slots = events->events;
    for (int32 n = 0; n < count; ++n) {
        const vst::Event* ev = slots[n];
        if (!ev || ev->type != vst::kMidiType) continue;
        const auto* midi = reinterpret_cast<const vst::MidiEvent*>(ev);
        const int status = static_cast<uint8_t>(midi->midiData[0]) & 0xF0;
        const int d1 = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
        const int d2 = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
        const int offset = midi->deltaFrames > 0 ? midi->deltaFrames : 0;

        if (status == 0x90 && d2 > 0 && !firstSetLoaded_) {
            holdEarlyNote(d1, d2);
        } else if ((status == 0x80 || status == 0x90) && !firstSetLoaded_) {
            releaseEarlyNote(d1);
        } else if (status == 0x90 && d2 > 0) {
            // While the editor loads a set on its own thread the zone table
            // is being rewritten: no voice may look at it then.
            if (loadedSampleSet.load(std::memory_order_relaxed) == -1) continue;
            engine.noteOn(d1, d2, offset, ctx);
            if (!pedalUp) engine.markPedalNoteOn(d1);
        } else if (status == 0x80 || status == 0x90) {
            if (pedalUp) engine.noteOff(d1, ctx);
            else engine.markPedalNoteOff(d1);
        } else if (status == 0xE0) {
            pitch.pitchBend = (d2 * 128 + d1 - 8191.5f) * (1.f / 8191.5f);
        } else if (status == 0xB0) {
            const int c = d1;
            if (c == 64) {
                if (d2 != 0) {
                    pedalUp = 0;
                } else {
                    pedalUp = 1;
                    engine.pedalUpRelease(ctx);
                }
            }
            if (c < 32) handleController(c, d2 * (1.f / 127.f));
            if (c == 123) engine.stopAllVoices();
            if (c == 0) {
                midiGroup = d2 % kNumGroups;
                const int p = kProgramsPerGroup * midiGroup + midiProgram;
                curProgram = p;
                setProgram(p);
            }
        } else if (status == 0xC0) {
            midiProgram = d1 % kProgramsPerGroup;
            const int p = kProgramsPerGroup * midiGroup + midiProgram;
            curProgram = p;
            setProgram(p);
        }
        // A program change or a learned controller may have changed values.
        if (status == 0xB0 || status == 0xC0) fillContext(ctx);
    }
    return 1;
}

void IvorelSynth::holdEarlyNote(int note, int velocity) {
    if (earlyNoteCount_ == kMaxEarlyNotes) return;  // beyond that many, dropped as before
    earlyNotes_[earlyNoteCount_++] = {static_cast<uint8_t>(note), static_cast<uint8_t>(velocity), false};
}

void IvorelSynth::releaseEarlyNote(int note) {
    for (int i = 0; i < earlyNoteCount_; ++i)
        if (earlyNotes_[i].note == note) earlyNotes_[i].released = true;
}

void IvorelSynth::startEarlyNotes(const SliceContext& ctx) {
    for (int i = 0; i < earlyNoteCount_; ++i) {
        const EarlyNote& n = earlyNotes_[i];
        engine.noteOn(n.note, n.velocity, 0, ctx);
        if (!pedalUp) engine.markPedalNoteOn(n.note);
        // A key already let go sounds as a short note: on, then straight into its release.
        if (n.released) {
            if (pedalUp) engine.noteOff(n.note, ctx);
            else engine.markPedalNoteOff(n.note);
        }
    }
    earlyNoteCount_ = 0;
}

}  // namespace ivorel
