#pragma once
#include "core/base/Curve.h"
#include "core/base/SliceContext.h"

namespace ivorel {

// Effect types from this menu index on ("78. Distortion" onward, and every
// index past the menu) also run the per-voice distortion. The effect-type
// table's distorts column marks the same rows; its build checks that.
constexpr int kFirstDistortingType = 77;
constexpr bool typeDistortsVoices(int type) { return type >= kFirstDistortingType; }
// The same for an EffType value as the voices read it every slice: by its
// menu index, so 76.95 distorts and NaN does not.
inline bool valueDistortsVoices(float effType) { return typeDistortsVoices(menuIndex(effType, -1)); }

// Per-voice sign distortion settings for one voice slice (the types above).
// y = (x > 0 ? 0.1 : -0.1) * amount + x * (1 - mix).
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
    // Distortion settings for one voice slice; enabled when valueDistortsVoices(EffType).
    virtual DistortionSetup distortionSetup(const SliceContext& ctx) = 0;
};

}  // namespace ivorel
