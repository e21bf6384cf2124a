#pragma once
// The sample loops of the voice renderers, run for batches of up to 32 voices
// of one renderer form. Three builds of the same loops exist: one for
// processors with AVX-512F and AVX-512VL (16 voices per vector), one for
// processors with AVX2 and FMA (8 voices per vector) and one for plain SSE2
// (4 per vector); VoiceRender.cpp picks one at run time. All give exactly
// the results of the voices rendered one after another.
#include <cstdint>

#include "engine/VoiceRender.h"

namespace ivorel {

// Voices of one batch: as many as the widest build renders side by side.
constexpr int kBatchVoices = 32;

struct VoiceBatch {
    VoiceJob* jobs[kBatchVoices];
    int frames[kBatchVoices];    // samples each voice renders: count, or fewer for a one-shot that ends (>= 1)
    float dStart[kBatchVoices];  // the denormal offset each voice starts from
    int n = 0;                   // voices in the batch, 1..kBatchVoices
    bool looped = false, distort = false;
};

// Adds the batch's voices into left[0 .. count-1] and right[0 .. count-1] in
// voice order and writes their state back.
typedef void (*VoiceBatchRenderer)(const VoiceBatch& batch, float* left, float* right, int count);

void renderVoiceBatchSse2(const VoiceBatch& batch, float* left, float* right, int count);
// Only on processors with AVX2 and FMA.
void renderVoiceBatchAvx2(const VoiceBatch& batch, float* left, float* right, int count);
// Only on processors with AVX-512F and AVX-512VL.
void renderVoiceBatchAvx512(const VoiceBatch& batch, float* left, float* right, int count);

// Unsigned 32-bit frame counter from a real value, wrapping modulo 2^32 as the
// counter does (so a slightly negative value lands just below 2^32).
inline uint32_t toFrameCounter(double x) {
    if (!(x < 9.0e18 && x > -9.0e18)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

}  // namespace ivorel
