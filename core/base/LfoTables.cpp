/*
 * Fills one contiguous block with seven waveforms, drawing the random one from a generator that
 * always starts at 1. Zero entries are replaced by a tiny value, and UpDn is assembled last from
 * the finished ramps.
 */
#include "core/base/LfoTables.h"

#include <cmath>

namespace ivorel {

uint32_t MinimalStandardRandom::next() {
    uint32_t lo = 16807u * (state_ & 0xffffu);
    const uint32_t hi = 16807u * (state_ >> 16);
    // 2^31 is congruent to 1 here, so the bits of hi above the low 15 fold back in at weight 1.
    // For states below 2^31 the sum fits 32 bits and one subtraction reduces it.
    lo += (hi & 0x7fffu) << 16;
    lo += hi >> 15;
    if (lo > 0x7fffffffu) lo -= 0x7fffffffu;
    state_ = lo;
    return state_;
}

namespace {
inline float nonZero(float v) { return v == 0.f ? 1e-20f : v; }
}  // namespace

LfoTables::LfoTables() : data_(static_cast<size_t>(kCount) * kSize) {
    float* sine = &data_[kSine * kSize];
    float* rnd = &data_[kRand * kSize];
    float* sqre = &data_[kSqre * kSize];
    float* up = &data_[kUp * kSize];
    float* down = &data_[kDown * kSize];
    float* updn = &data_[kUpDn * kSize];
    float* step = &data_[kStep * kSize];
    static const float kSteps[16] = {0.99f, 0.88f, 0.77f, 0.66f, 0.55f, 0.44f, 0.33f, 0.22f,
                                     0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.88f};
    MinimalStandardRandom gen(1);
    for (int i = 0; i < kSize; ++i) {
        sine[i] = nonZero(static_cast<float>(std::sin(i * (1.0 / 4096.0) * 3.1415926535)));
        // The first draw is 16807 >> 1 = 8403, stored as about 0.128.
        const uint32_t draw = gen.next() >> 1;
        rnd[i] = nonZero(static_cast<float>((draw & 65535u) * (1.0 / 65535.0)));  // scaled in double
        sqre[i] = nonZero(i < 2048 ? 0.99f : 0.f);
        up[i] = nonZero(static_cast<float>(i) / 4096.f);
        down[i] = nonZero(1.f - static_cast<float>(i) / 4096.f);
        step[i] = kSteps[i / 256];
    }
    // UpDn alternates between the rising and falling ramp every 128 entries.
    for (int i = 0; i < kSize; ++i) updn[i] = (i % 256) < 128 ? up[i] : down[i];
}

}  // namespace ivorel
