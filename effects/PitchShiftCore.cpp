#include "effects/PitchShiftCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ivorel {

namespace {
struct Sine16 {
    int16_t v[4096];
    Sine16() {
        for (int i = 0; i < 4096; ++i)
            v[i] = static_cast<int16_t>(32767.0 * std::sin(2.0 * 3.14159265358979323846 * i / 4096.0));
    }
};
// FloorToIndex for 0 <= x < 4096, inlined for the per-sample path: the same
// 1.5 * 2^36 bias, so x is rounded to 1/65536 before the floor.
inline int floorSmall(float x) {
    const double biased = static_cast<double>(x) + 103079215104.0;
    uint64_t bits;
    std::memcpy(&bits, &biased, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits)) >> 16;
}
}  // namespace

const int16_t* sineTable16() {
    static const Sine16 table;
    return table.v;
}

void PitchShiftCore::clear() {
    std::fill(ring_.begin(), ring_.end(), 0.f);
    w_ = 0;
    p_ = 0.f;
}

void PitchShiftCore::setPositions(int w, float p) {
    w_ = w & (kSize - 1);
    p_ = (p >= 0.f && p < 4096.f) ? p : 0.f;
}

float PitchShiftCore::shift(float x, double ratio, float d) {
    constexpr int kMask = kSize - 1;
    // Circular distance between the write index and the read position, 0..2048
    // (p stays within [0, 4096), so r is 0..4096).
    const int r = floorSmall(p_);
    int dist = w_ - r;
    if (dist < 0) dist = -dist;
    if (dist > 2048) dist = 4096 - dist;
    if (dist < 0) dist = 0;

    float* ring = ring_.data();
    ring[w_] = x;
    w_ = (w_ + 1) & kMask;

    float p = static_cast<float>(p_ + ratio);  // the sum in double when the ratio is one
    if (!(p >= 1e-20f)) {                      // also NaN
        p = 1e-20f;
    } else if (p >= 4096.f) {
        p -= 4096.f;
        if (p >= 4096.f) p = std::fmod(p, 4096.f);  // a ratio beyond one ring per sample
        if (!(p >= 1e-20f && p < 4096.f)) p = 1e-20f;
    }
    p_ = p;

    // The window and its offset in double, rounded to float once.
    const float g = static_cast<float>(window_[dist >> 1] * (1.0 / 32767.0) + d);
    const int i = floorSmall(p);
    const float frac = p + d - static_cast<float>(i);
    const float a0 = ring[i & kMask], a1 = ring[(i + 1) & kMask];
    const float b0 = ring[(i + 2048) & kMask], b1 = ring[(i + 2049) & kMask];
    const float tapA = a0 + (a1 - a0) * frac + 2.f * d;
    const float tapB = b0 + (b1 - b0) * frac + 2.f * d;
    return tapB * (1.f - g) + tapA * g + d;
}

}  // namespace ivorel
