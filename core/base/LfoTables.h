#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ivorel {

// Park-Miller minimal standard generator, state = 16807 * state mod (2^31 - 1),
// in 32-bit arithmetic with Carta's split into 16-bit halves.
class MinimalStandardRandom {
public:
    explicit MinimalStandardRandom(uint32_t seed = 1) : state_(seed) {}
    uint32_t next();
    uint32_t state() const { return state_; }

private:
    uint32_t state_;
};

// The seven effect LFO waveforms, 4096 entries each: 0 Sine (half wave),
// 1 Rand, 2 Sqre, 3 Up, 4 Down, 5 UpDn, 6 Step. Entries that would be 0 hold
// 1e-20. Every instance builds the same tables: the generator starts at 1.
class LfoTables {
public:
    static constexpr int kCount = 7;
    static constexpr int kSize = 4096;
    enum Shape { kSine = 0, kRand, kSqre, kUp, kDown, kUpDn, kStep };

    LfoTables();
    const float* table(int shape) const { return &data_[static_cast<std::size_t>(shape) * kSize]; }

private:
    std::vector<float> data_;
};

}  // namespace ivorel
