#pragma once
// The sample loops of the voice renderers, run for batches of up to 32 voices
// of one renderer form. Three builds of the same loops exist: one for
// processors with AVX-512F and AVX-512VL (16 voices per vector for batches of
// more than 16 voices, else the AVX2 build's), one for processors with AVX2
// and FMA (8 voices per vector, or 4, or one) and one for plain SSE2 (4 per
// vector, or one); VoiceRender.cpp picks one at run
// time, and a width for each batch from its number of voices. Every build and
// width gives exactly the results of the voices rendered one after another.
#include <cstdint>

#include "engine/VoiceRender.h"

namespace ivorel {

constexpr int kBatchVoices = 32;

// Voices one batch of a vector width holds: up to four vectors (the loops
// keep at most four filter chains side by side), at most 16 below 16 lanes,
// and two vectors of 16 lanes.
constexpr int batchCapacity(int lanes) { return lanes >= 16 ? 2 * lanes : lanes * 4 < 16 ? lanes * 4 : 16; }

struct VoiceBatch {
    VoiceJob* jobs[kBatchVoices];
    int frames[kBatchVoices];    // samples each voice renders: count, or fewer for a one-shot that ends (>= 1)
    float dStart[kBatchVoices];  // the denormal offset each voice starts from
    int n = 0;                   // voices in the batch, 1..kBatchVoices
    // Lanes per vector the batch asks for: 1, 4, 8 or 16; a build runs the widest
    // it has that is not wider, and a wider one where n exceeds that width's
    // batchCapacity.
    int lanes = 8;
    bool looped = false, distort = false;
};

// Adds the batch's voices into left[0 .. count-1] and right[0 .. count-1] in
// voice order and writes their state back.
typedef void (*VoiceBatchRenderer)(const VoiceBatch& batch, float* left, float* right, int count);

void renderVoiceBatchSse2(const VoiceBatch& batch, float* left, float* right, int count);
// Only on processors with AVX2 and FMA.
void renderVoiceBatchAvx2(const VoiceBatch& batch, float* left, float* right, int count);
// Only on processors with AVX-512F and AVX-512VL (and AVX2 and FMA).
void renderVoiceBatchAvx512(const VoiceBatch& batch, float* left, float* right, int count);

// Unsigned 32-bit frame counter from a real value, wrapping modulo 2^32 as the
// counter does (so a slightly negative value lands just below 2^32).
inline uint32_t toFrameCounter(double x) {
    if (!(x < 9.0e18 && x > -9.0e18)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

}  // namespace ivorel
