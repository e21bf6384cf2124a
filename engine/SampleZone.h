#pragma once
// One zone of the zone table: the prepared sample, where it plays and its
// play rules.
#include <cstdint>
#include <memory>
#include <string>

namespace ivorel {

// Longest sample kept in memory: 2^24 frames (6.3 minutes at 44.1 kHz, 32 MiB).
// Play positions are single-precision floats, exact to the sample only up to
// 2^24; longer files are cut there.
constexpr uint32_t kMaxSampleFrames = 1u << 24;

// How an extended set's zone is chosen and ended, beyond its key and velocity
// ranges. The defaults are every zone of an ordinary set.
struct ZoneRules {
    uint32_t seqLength = 1, seqPosition = 1;  // round robin: plays on hit seqPosition of every seqLength
    float randLow = 0.f, randHigh = 1.f;      // plays when the note's random value r has randLow <= r < randHigh
    bool releaseTrigger = false;              // starts at note-off (with the note-on velocity), not at note-on
    uint32_t group = 0;                       // choke group of the zone (0: none)
    uint32_t offBy = 0;                       // a note starting a zone of this group chokes this zone (0: never)
    // The zone's own level envelope over the voice's age, on top of the
    // program's: a linear rise over attack seconds, hold seconds at full
    // level, then a fall of 100 dB per decay seconds down to sustainDb below
    // full. Off when hasEnvelope is false.
    bool hasEnvelope = false;
    float attack = 0.f, hold = 0.f, decay = 0.f, sustainDb = 0.f;
};

// Level (amplitude factor, 0..1) of a zone envelope at `seconds` after note-on.
float zoneEnvelopeLevel(const ZoneRules& r, float seconds);

// One point of a velocity curve: MIDI velocity 0..127 and the gain there.
struct CurvePoint {
    int velocity = 0;
    float gain = 0.f;
};

// What a descriptor record gives a zone and the zone table keeps as it is:
// its file, where it plays, how loud, at which pitch and by which rules. A
// parsed descriptor's ZoneEntry and the table's SampleZone hold it alike, so
// a zone takes it over from its entry in one assignment.
struct ZoneSettings {
    std::string fileName;              // as in the descriptor, without ".raw"
    uint32_t keyLow = 0, keyHigh = 0;  // key numbers (MIDI note + 12), inclusive
    uint32_t velocityLow = 0, velocityHigh = 0;
    float gainLeft = 0.f, gainRight = 0.f;
    float pitchOffset = 0.f;  // semitones
    float tune = 0.f;         // semitones, master tuning included
    ZoneRules rules;
};

// One zone of the loaded sample set: one raw sample over a key and velocity range.
struct SampleZone : ZoneSettings {
    std::shared_ptr<const int16_t[]> samples;  // shared by zones with equal fileName
    uint32_t frameCount = 0;                   // samples in memory
    uint32_t playLength = 0;                   // samples the renderer may read (frameCount - 3)
    bool looped = false;
    int32_t spare = 0;  // second number of the file triple, unused
    // Extended sets only (the defaults are what every other zone has):
    uint32_t loopStart = 0;   // a loop inside the sample wraps from playLength back to here
    bool loopPoints = false;  // the zone loops inside its sample (wraps keep the position's fraction)
    // Of an extended set: its velocity range holds MIDI velocities, compared
    // with the note-on's own (an ordinary set compares the velocity index).
    bool exactVelocity = false;
    // 128 gains by MIDI velocity; null: velocity / 127. The curve gives the
    // zone's level; a looped zone, whose renderer applies the gain twice,
    // holds its square roots.
    std::shared_ptr<const float[]> velocityGain;

    bool hasSamples() const { return samples != nullptr && frameCount > 0; }
};

// Samples the renderer may read of n in memory (it reads one beyond the current one).
inline uint32_t playLengthFor(uint32_t n) { return n < 3 ? 0u : n - 3u; }

}  // namespace ivorel
