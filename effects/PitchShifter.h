#pragma once
#include "effects/EffectParams.h"
#include "effects/PitchShiftCore.h"

namespace ivorel {

// Pitch shift between one octave down (ratio 0.5) and unison (ratio 1),
// swept by the effect LFO.
class PitchShifter {
public:
    void clear();
    void process(float* left, float* right, int start, int count, const EffectParams& p, EffectShared& shared);
    // Shift ratio for smoothed modulation s.
    static float ratio(float s, const EffectParams& p) { return (s * p.depth * (1.f - p.base) + p.base + 1.f) * 0.5f; }
    const PitchShiftCore& core(int channel) const { return core_[channel]; }
    float smoothed() const { return s_; }

private:
    PitchShiftCore core_[2];
    float s_ = 0.f;
};

}  // namespace ivorel
