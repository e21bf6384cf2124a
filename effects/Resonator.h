#pragma once
#include "effects/EffectParams.h"

namespace ivorel {

// Six-stage first-order all-pass phaser with feedback on each channel; the
// all-pass coefficient is swept by the effect LFO between -0.95 and -0.3.
class Resonator {
public:
    Resonator() { clear(); }
    void clear();
    void process(float* left, float* right, int start, int count, bool rf, const EffectParams& p, EffectShared& shared);

    float coefficient() const { return as_; }  // smoothed all-pass coefficient
    float modulation() const { return s_; }

private:
    struct Channel {
        float fbk, u1, y[6];
    };
    float s_ = 0.f;
    float as_ = -0.95f;
    Channel ch_[2];
};

}  // namespace ivorel
