#include "effects/DistortionStage.h"

#include "effects/EffectLfo.h"

namespace ivorel {

DistortionSetup DistortionStage::setup(const EffectParams& p, const LfoTables& tables) {
    DistortionSetup out;
    out.enabled = enabledFor(p.type);
    if (!out.enabled) return out;
    out.mix = p.mix;
    if (p.type == 77 || p.type == 78) {
        // "78. Distortion" and "79. SubOsc + Distortion": LFO-modulated amount.
        const LfoReading lfo = evaluateLfo(tables, p.rate, p.shape, p.sliceCounter, 2);
        out.amount = lfo.value * p.depth * (1.f - p.mix) + p.mix;
    } else {
        out.amount = p.mix;
    }
    return out;
}

}  // namespace ivorel
