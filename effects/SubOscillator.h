#pragma once
#include "effects/EffectParams.h"
#include "effects/PitchShiftCore.h"

namespace ivorel {

// Octave-down copy of each channel (pitch shift by 0.5) mixed with the input.
// Combined mode (inside the combined effect types) mixes half and half.
class SubOscillator {
public:
    void clear();
    void process(float* left, float* right, int start, int count, bool combined, const EffectParams& p,
                 EffectShared& shared);
    const PitchShiftCore& core(int channel) const { return core_[channel]; }
    float smoothed() const { return s_; }

private:
    PitchShiftCore core_[2];
    float s_ = 0.f;
};

}  // namespace ivorel
