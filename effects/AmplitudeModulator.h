#pragma once
#include "effects/EffectParams.h"

namespace ivorel {

// LFO-driven gain on both channels: gain = s * depth * (1 - mix) + mix.
class AmplitudeModulator {
public:
    void clear() { s_ = 0.f; }
    void process(float* left, float* right, int start, int count, const EffectParams& p, EffectShared& shared);
    float smoothed() const { return s_; }

private:
    float s_ = 0.f;
};

}  // namespace ivorel
