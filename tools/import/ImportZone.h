#pragma once
// What every importer reader produces: zones of source audio with their key
// and velocity ranges, pitch and level, before they are turned into raw
// samples and a descriptor.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace import {

// Mono source audio at its own sample rate, -1..1.
struct SourceAudio {
    double rate = 44100.0;  // Hz
    std::vector<float> frames;
};

// Volume envelope baked into the written sample (the instrument's own
// envelope then shapes the whole note on top of it).
struct BakedEnvelope {
    double attack = 0.0;     // s, linear rise from 0
    double hold = 0.0;       // s at full level
    double decay = 0.0;      // s for a 100 dB fall, stopping at the sustain level
    double sustainDb = 0.0;  // dB below full, 0..144
};

struct SourceZone {
    int keyLow = 0, keyHigh = 127;  // MIDI notes, inclusive
    int velLow = 0, velHigh = 127;  // MIDI velocities, inclusive
    int rootKey = 60;               // MIDI note at which the audio plays at its own pitch
    double tune = 0.0;              // semitones added to the pitch
    double gain = 1.0;              // linear
    double pan = 0.0;               // -1 left .. +1 right
    bool loop = false;              // sustain loop from loopStart to loopEnd (frames, end exclusive)
    uint64_t loopStart = 0, loopEnd = 0;
    BakedEnvelope envelope;
    std::shared_ptr<const SourceAudio> audio;
    std::string audioKey;  // zones with equal keys (and loop and envelope) share one raw file
    int sourceVoices = 1;  // voices the source plays for it: 2 for a stereo pair mixed to mono
    // 0: mono; 1 or 2: the left or right channel of a stereo sample, a zone of
    // its own that plays on that side only (gains g, 0 or 0, g).
    int channel = 0;
    // Play rules, kept in extended sets.
    int seqLength = 1, seqPosition = 1;    // round robin: plays on hit seqPosition of every seqLength
    double randLow = 0.0, randHigh = 1.0;  // random layer: plays when the note's random value lies in [low, high)
    bool releaseTrigger = false;           // starts at note-off
    uint32_t group = 0, offBy = 0;         // choke group and the group that chokes it (0: none)
    // Level by MIDI velocity as (velocity, level 0..1) points joined by
    // lines; empty: (velocity / 127)^2, the default of SF2 and SFZ players.
    std::vector<std::pair<int, double>> velocityCurve;
};

// A reader's result: the zones and the names of what it ignored.
struct ImportResult {
    std::vector<SourceZone> zones;
    std::vector<std::string> ignored;  // opcodes or features, each listed once
    std::string suggestedName;
};

// MIDI note from a name such as "C4", "f#3", "Bb-1", "60" (C4 = 60); -1 when
// the text is not a note.
int parseNoteName(const std::string& text);

}  // namespace import
