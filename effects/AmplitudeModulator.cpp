/*
 * Multiplies both channels in place by one gain gliding towards an LFO value read once per call;
 * s_ keeps the glide continuous across calls.
 */
#include "effects/AmplitudeModulator.h"

#include "core/base/EffectLfo.h"

namespace ivorel {

void AmplitudeModulator::process(float* left, float* right, int start, int count, const EffectParams& p,
                                 EffectShared& shared) {
    const LfoReading lfo = evaluateLfo(shared.tables, p.rate, p.shape, p.sliceCounter, 1);
    float d = shared.denormal.value;
    const double k = 0.05 * lfo.value + d;  // glide step in double, per slice
    float s = s_;
    for (int i = start; i < start + count; ++i) {
        s = static_cast<float>(0.95 * s + k + d);
        // At mix 1 the gain is 1 and the signal passes unchanged; at mix 0 it is s * depth.
        const float gain = s * p.depth * (1.f - p.mix) + p.mix;  // in this order, in single precision
        left[i] *= gain;
        right[i] *= gain;
        d = -d;
    }
    s_ = s;
    shared.denormal.value = d;
}

}  // namespace ivorel
