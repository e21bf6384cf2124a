#pragma once
#include <cstdint>

namespace ivorel {

constexpr int kVoiceSlots = 1024;
// Ages of held voices saturate here: 2^30 frames (6.8 hours at 44.1 kHz),
// long past any attack and decay, and far from the 2^31 frames after which
// the wrapping clock would read the start as lying ahead.
constexpr uint32_t kMaxVoiceAge = 1u << 30;

// One sounding zone of one note. Slots 0 .. count-1 of the voice table are in
// use, lower slots older.
struct Voice {
    uint8_t held = 0;                // key is down (attack, decay, sustain)
    uint8_t releasing = 0;           // release phase runs
    uint8_t pedalHeld = 0;           // under the sustain pedal
    uint8_t releasedUnderPedal = 0;  // key went up while the pedal was down
    uint8_t kill = 0;                // end in the next slice (stolen or stopped)
    float velocity = 0.f;            // note-on velocity / 127, 0..1
    int32_t key = 0;                 // MIDI note + 12, at most 127
    uint32_t startFrame = 0;         // engine clock + event offset at note-on
    uint32_t releaseFrame = 0;       // engine clock when the release began
    uint32_t zone = 0;               // index into the zone table
    uint32_t frameCounter = 0;       // output frames since start, rescaled on pitch changes
    float releaseLevel = 0.f;        // amplitude envelope captured at release
    float releaseCutoff = 0.f;       // filter envelope captured at release
    float lastIncrement = 0.f;       // playback increment of the previous slice (0: none yet)
    float smoothedGain = 0.f;
    float smoothedCutoff = 0.f;
    float s1 = 0.f, s2 = 0.f, s3 = 0.f, s4 = 0.f;  // voice filter memories
    float ampVelocity = 0.f;     // the velocity's share of the gain: velocity, or the zone's curve at it
    float loopOffset = 0.f;      // a loop inside the sample: position = (frameCounter + i) * inc + this
    uint8_t noteVelocity = 0;    // the note-on's MIDI velocity, which extended sets' ranges compare
    uint8_t endsWithSample = 0;  // a release-triggered one-shot: finished once its sample is used up

    bool finished() const { return !held && !releasing; }
};

// MIDI pitch state shared by all voices; owned by the instrument's MIDI intake
// (core/instrument/Instrument), written and read on the audio thread.
struct PitchState {
    float pitchBend = 0;         // -1..+1
    float smoothedBend = 0;      // advanced once per rendered voice slice
    float modulationAmount = 0;  // modulation wheel, 0..1
};

// Velocity index: trunc(velocity * 127) in double precision, 0..127. Since
// 1/127 is stored in single precision, a note-on velocity u gives u or u - 1.
inline uint32_t velocityIndex(float velocity) {
    const double x = static_cast<double>(velocity) * 127.0;
    if (!(x > 0.0)) return 0;
    if (x >= 127.0) return 127;
    return static_cast<uint32_t>(x);
}

}  // namespace ivorel
