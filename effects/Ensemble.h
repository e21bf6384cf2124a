#pragma once
#include "core/base/SliceContext.h"
#include "effects/PitchShiftCore.h"

namespace ivorel {

// Chorus-like doubling: the left channel shifted up by up to 2.5 %, the right
// channel (fed with the left core's output plus the right input) down by up
// to 1.5 %. Off, with its state frozen, while EnsMix is below 0.01.
class Ensemble {
public:
    void clear();
    void process(float* left, float* right, int start, int count, float amount, float mix, DenormalOffset& denormal);
    static double ratioLeft(float amount);
    static double ratioRight(float amount);
    // False when process leaves the slice and the state alone (mix below 0.01).
    static bool active(float mix);
    const PitchShiftCore& core(int channel) const { return core_[channel]; }

private:
    PitchShiftCore core_[2];
};

}  // namespace ivorel
