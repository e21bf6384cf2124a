#pragma once
#include <cstdint>

#include "core/base/Curve.h"
#include "core/base/LfoTables.h"
#include "core/base/PitchLfo.h"
#include "core/base/SliceContext.h"

namespace ivorel {

// Effect types from this menu index on ("78. Distortion" onward, and every
// index past the menu) also run the per-voice distortion.
constexpr int kFirstDistortingType = 77;
constexpr bool typeDistortsVoices(int type) { return type >= kFirstDistortingType; }
// The same for an EffType value as the voices read it every slice: by its
// menu index, so 76.95 distorts and NaN does not.
inline bool valueDistortsVoices(float effType) { return typeDistortsVoices(menuIndex(effType, -1)); }
// The two types whose distortion amount follows the effect LFO.
constexpr int kDistortionType = kFirstDistortingType;            // "78. Distortion"
constexpr int kSubOscDistortionType = kFirstDistortingType + 1;  // "79. SubOsc + Distortion"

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

// What the voices take from the effect settings, once per voice slice: the
// pitch LFO and the distortion. One per instance; the effects own it beside
// their own LFOs, which read the same tables, and hand it to the voice stage.
class VoiceModulation {
public:
    // Advances the shared pitch LFO memory and returns its new value (about -0.5..0.5).
    float advancePitchLfo(const SliceContext& ctx) {
        return pitchLfo_.advance(tables_, ctx.v[kLfoRate], ctx.sliceCounter);
    }
    // Distortion settings for one voice slice; enabled when valueDistortsVoices(EffType).
    // The two plain distortion types modulate the amount by the effect LFO
    // (at twice its rate); the later ones take EffMix as the amount.
    DistortionSetup distortionSetup(const SliceContext& ctx) const;

    const LfoTables& tables() const { return tables_; }
    float pitchLfoValue() const { return pitchLfo_.value(); }

private:
    LfoTables tables_;
    PitchLfo pitchLfo_;
};

}  // namespace ivorel
