/*
 * Derives one slice's voice distortion from its parameter snapshot, changing no state and
 * evaluating the LFO only for the two types that use it.
 */
#include "core/base/VoiceModulation.h"

#include "core/base/EffectLfo.h"

namespace ivorel {

DistortionSetup VoiceModulation::distortionSetup(const SliceContext& ctx) const {
    DistortionSetup out;
    const int type = menuIndex(ctx.v[kEffType], -1);
    out.enabled = typeDistortsVoices(type);
    if (!out.enabled) return out;
    out.mix = boundedParam(ctx.v[kEffMix]);
    if (type == kDistortionType || type == kSubOscDistortionType) {
        const LfoReading lfo =
            evaluateLfo(tables_, boundedParam(ctx.v[kEffRate]), menuIndex(ctx.v[kEffShape], 0), ctx.sliceCounter, 2);
        // Mix 0.4, depth 0.5 and an LFO reading of 1 give 0.7; depth 0 leaves the mix alone.
        out.amount = lfo.value * boundedParam(ctx.v[kEffDepth]) * (1.f - out.mix) + out.mix;
    } else {
        out.amount = out.mix;
    }
    return out;
}

}  // namespace ivorel
