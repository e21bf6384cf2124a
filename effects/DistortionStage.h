#pragma once
#include "effects/EffectParams.h"
#include "core/base/VoiceModulation.h"

namespace ivorel {

// Per-voice sign distortion of effect types 77 and above (menu entries from
// "78. Distortion"). Stateless: the voice renderer asks for the amount once
// per voice slice and applies applyDistortion() to each interpolated sample.
struct DistortionStage {
    static bool enabledFor(int type) { return type >= 77; }
    static DistortionSetup setup(const EffectParams& p, const LfoTables& tables);
};

}  // namespace ivorel
