#pragma once
#include <cstdint>
#include <cstring>

#include "core/base/Curve.h"
#include "core/base/SliceContext.h"
#include "engine/SampleZone.h"
#include "engine/Voice.h"
#include "core/base/VoiceModulation.h"

namespace ivorel {

// FloorToIndex for a single-precision play position, with the common ranges
// inline: the biased-double trick within +-32768, and a plain conversion where
// a float has no bits below 1/256 (so floor equals trunc). Other values go to
// FloorToIndex itself; every result equals FloorToIndex(x).
inline int32_t sampleIndex(float xf) {
    const double x = xf;
    if (x >= -32768.0 && x <= 32767.0) {
        const double biased = x + 103079215104.0;
        uint64_t bits;
        std::memcpy(&bits, &biased, sizeof bits);
        return static_cast<int32_t>(static_cast<uint32_t>(bits & 0xffffffffu)) >> 16;
    }
    if (x >= 32768.0 && x < 2147418112.0) return static_cast<int32_t>(x);
    return FloorToIndex(x);
}

// Pitch folding bound in semitones: 20 octaves either way. No parameter
// setting reaches it; it keeps the octave folding finite for wild tunings.
constexpr float kMaxPitchSemitones = 240.f;

// Playback increment in source samples per output frame for one voice slice.
// Advances the shared smoothed bend and the pitch LFO (once per call).
float voiceIncrement(const Voice& v, const SampleZone& z, const SliceContext& ctx, PitchState& pitch,
                     VoiceModulation& mod);

// The frame counter that keeps a voice's source position when its increment
// changes from lastIncrement to inc: trunc(counter * lastIncrement / inc),
// evaluated in single precision (wrapping modulo 2^32 like the counter).
uint32_t rescaledCounter(uint32_t counter, float lastIncrement, float inc);

// What one voice renders in one slice: set up once per voice slice.
struct VoiceRun {
    const int16_t* s = nullptr;
    uint32_t playLength = 0;
    uint32_t loopStart = 0;  // a looped voice wraps from playLength back to here (below playLength)
    bool looped = false;
    // A loop inside the sample: a wrap keeps the position's fraction (in the
    // voice's loopOffset) instead of dropping it.
    bool exactWrap = false;
    bool distort = false;
    float inc = 0.f;
    float a = 0.f;  // target gain
    float k = 0.f;  // target filter coefficient
    float q = 0.f;  // resonance
    float gainLeft = 0.f, gainRight = 0.f;
    DistortionSetup dist;
};

struct VoiceJob {
    Voice* voice = nullptr;
    VoiceRun run;
};

// The per-slice part of rendering one voice: envelope targets, the zone test,
// the increment (advancing the shared bend smoothing and pitch LFO) and the
// counter rescaling. False when the voice renders nothing in this slice.
bool prepareVoice(Voice& v, float e, const SampleZone* zones, uint32_t zoneCount, const SliceContext& ctx,
                  PitchState& pitch, VoiceModulation& mod, VoiceJob& job);

// Instruction sets of the batched voice loops (the results are identical).
enum class VoiceKernel { Sse2, Avx2 };
bool voiceKernelSupported(VoiceKernel k);
VoiceKernel voiceKernel();
// Picks the loops for all later renders; ignored when the processor lacks them.
void setVoiceKernel(VoiceKernel k);

// Lanes per vector of the batched loops: 0 (the default) picks them for each
// batch from its number of voices; 1, 4 or 8 ask for that width for every
// batch (to compare the widths; the results are the same).
void setVoiceBatchLanes(int lanes);
int voiceBatchLanes();
// The width a batch of `voices` voices (1..16) runs at by default.
int lanesForVoices(int voices);

// Adds the prepared voices into samples start .. start+count-1 of both
// channels, in job order.
void renderVoiceJobs(VoiceJob* jobs, int jobCount, float* left, float* right, int start, int count,
                     const SliceContext& ctx);

}  // namespace ivorel
