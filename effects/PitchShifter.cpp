/*
 * Takes one LFO reading per slice, smooths it per sample and turns it into a single ratio that
 * drives both channels' cores. The smoothed value and denormal sign persist between slices.
 */
#include "effects/PitchShifter.h"

#include "core/base/EffectLfo.h"

namespace ivorel {

void PitchShifter::clear() {
    core_[0].clear();
    core_[1].clear();
    s_ = 0.f;
}

void PitchShifter::process(float* left, float* right, int start, int count, const EffectParams& p,
                           EffectShared& shared) {
    const LfoReading lfo = evaluateLfo(shared.tables, p.rate, p.shape, p.sliceCounter, 1);
    float d = shared.denormal.value;
    const double k = 0.05 * lfo.value + d;  // glide step in double, per slice
    float s = s_;
    for (int i = start; i < start + count; ++i) {
        // One-pole glide settling at the LFO value: from 0 toward 1 it goes 0.05, then 0.0975,
        // which avoids ratio jumps at slice borders.
        s = static_cast<float>(0.95 * s + k + d);
        const float r = ratio(s, p);
        const float xl = left[i], xr = right[i];
        const float yl = core_[0].shift(xl, r, d);
        const float yr = core_[1].shift(xr, r, d);
        left[i] = xl * (1.f - p.mix) + yl * p.mix;
        right[i] = xr * (1.f - p.mix) + yr * p.mix;
        d = -d;
    }
    s_ = s;
    shared.denormal.value = d;
}

}  // namespace ivorel
