#pragma once
#include "core/base/SliceContext.h"

namespace ivorel {

// Per-voice sign distortion settings for one voice slice (effect types from
// index 77 on). y = (x > 0 ? 0.1 : -0.1) * amount + x * (1 - mix).
struct DistortionSetup {
    bool enabled = false;
    float amount = 0.f;
    float mix = 0.f;
};

// The sign step is in double precision and so is the result: it feeds the
// voice filter's first line, which runs in double.
inline double applyDistortion(float x, const DistortionSetup& d) {
    return (x > 0.f ? 0.1 : -0.1) * d.amount + x * (1.f - d.mix);
}

// What the voice renderer asks of the effects once per voice slice: the
// pitch-modulation LFO (advanced on every call) and the distortion amount.
class VoiceModulation {
public:
    virtual ~VoiceModulation() = default;
    // Advances the shared pitch LFO memory and returns its new value (about -0.5..0.5).
    virtual float advancePitchLfo(const SliceContext& ctx) = 0;
    // Distortion settings for one voice slice; enabled when trunc(EffType + 0.1) >= 77.
    virtual DistortionSetup distortionSetup(const SliceContext& ctx) = 0;
};

}  // namespace ivorel
