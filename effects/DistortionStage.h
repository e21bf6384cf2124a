#pragma once
#include "effects/EffectParams.h"
#include "effects/EffectTypes.h"
#include "core/base/VoiceModulation.h"

namespace ivorel {

// Per-voice sign distortion of the effect types that distort the voices
// (typeDistortsVoices: menu entries from "78. Distortion" on). Stateless: the
// voice renderer asks for the amount once per voice slice and applies
// applyDistortion() to each interpolated sample.
struct DistortionStage {
    static DistortionSetup setup(const EffectParams& p, const LfoTables& tables);
};

}  // namespace ivorel
