/*
 * Turns one slice's effect parameters into the distortion switch and amount for the voices, with
 * the LFO moving the amount for two types only.
 */
#include "effects/DistortionStage.h"

#include "effects/EffectLfo.h"

namespace ivorel {

DistortionSetup DistortionStage::setup(const EffectParams& p, const LfoTables& tables) {
    DistortionSetup out;
    out.enabled = typeDistortsVoices(p.type);
    if (!out.enabled) return out;
    out.mix = p.mix;
    if (p.type == kDistortionType || p.type == kSubOscDistortionType) {
        // The two plain distortion types: an LFO-modulated amount.
        const LfoReading lfo = evaluateLfo(tables, p.rate, p.shape, p.sliceCounter, 2);
        // Mix 0.2, depth 0.5 and LFO 1 give 0.5 * 0.8 + 0.2 = 0.6.
        out.amount = lfo.value * p.depth * (1.f - p.mix) + p.mix;
    } else {
        out.amount = p.mix;
    }
    return out;
}

}  // namespace ivorel
