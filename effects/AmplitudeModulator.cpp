#include "effects/AmplitudeModulator.h"

#include "effects/EffectLfo.h"

namespace ivorel {

void AmplitudeModulator::process(float* left, float* right, int start, int count, const EffectParams& p,
                                 EffectShared& shared) {
    const LfoReading lfo = evaluateLfo(shared.tables, p.rate, p.shape, p.sliceCounter, 1);
    float d = shared.denormal.value;
    const float k = 0.05f * lfo.value + d;
    const float span = p.depth * (1.f - p.mix);
    float s = s_;
    for (int i = start; i < start + count; ++i) {
        s = 0.95f * s + k + d;
        const float gain = s * span + p.mix;
        left[i] *= gain;
        right[i] *= gain;
        d = -d;
    }
    s_ = s;
    shared.denormal.value = d;
}

}  // namespace ivorel
