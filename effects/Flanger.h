#pragma once
#include <vector>

#include "effects/EffectParams.h"

namespace ivorel {

// Tap shift in ring steps (0 .. 306 for positions and parameters in 0..1)
// for the smoothed position s: the products are taken from the left, as
// s * depth first, then times (1 - base).
int flangerTapShift(float s, float depth, float base);

// Short modulated delay with feedback. The ring runs at twice the sample
// rate (odd positions hold the input, even ones the mean of their
// neighbours); the tap lies 2.5 to 155.5 input samples behind.
class Flanger {
public:
    static constexpr int kRingSize = 4096;
    Flanger();
    void clear();
    void process(float* left, float* right, int start, int count, bool rf, const EffectParams& p, EffectShared& shared);

    float position() const { return s_; }  // smoothed tap position
    int writeIndex() const { return static_cast<int>(w_); }

private:
    std::vector<float> ring_;  // left ring, then right ring
    float f_[2] = {0.f, 0.f};  // feedback samples
    float s_ = 0.f;
    unsigned w_ = 0;
};

}  // namespace ivorel
