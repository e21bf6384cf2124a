/*
 * Blends each channel with a copy pitch-shifted by 0.5, the copy's share moved by an LFO read once
 * per slice.
 */
#include "effects/SubOscillator.h"

#include "core/base/EffectLfo.h"

namespace ivorel {

void SubOscillator::clear() {
    core_[0].clear();
    core_[1].clear();
    s_ = 0.f;
}

void SubOscillator::process(float* left, float* right, int start, int count, bool combined, const EffectParams& p,
                            EffectShared& shared) {
    const LfoReading lfo = evaluateLfo(shared.tables, p.rate, p.shape, p.sliceCounter, 1);
    const float depth = combined ? 0.f : p.depth;
    const float mix = combined ? 0.5f : p.mix;
    float d = shared.denormal.value;
    const double k = 0.05 * lfo.value + d;  // glide step in double, per slice
    float s = s_;
    for (int i = start; i < start + count; ++i) {
        // Each sample closes 5% of the gap to the LFO value, avoiding steps between slices.
        s = static_cast<float>(0.95 * s + k + d);
        // Mix 0.6, depth 0.5 and s 1 give 0.5 * 0.4 + 0.6 = 0.8.
        const float v = s * depth * (1.f - mix) + mix;
        const float xl = left[i], xr = right[i];
        const float yl = core_[0].shift(xl, 0.5f, d);
        const float yr = core_[1].shift(xr, 0.5f, d);
        left[i] = xl * (1.f - v) + yl * v;
        right[i] = xr * (1.f - v) + yr * v;
        d = -d;
    }
    s_ = s;
    // An odd count leaves the sign flipped, so the alternation carries on across slices.
    shared.denormal.value = d;
}

}  // namespace ivorel
