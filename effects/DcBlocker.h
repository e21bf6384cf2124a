#pragma once
#include "core/base/SliceContext.h"

namespace ivorel {

// One-pole high-pass at 80 Hz on both channels: y = x - x1 + R * y1 with
// R = 1 - 2 pi 80 / fs.
class DcBlocker {
public:
    void clear() { x1_[0] = x1_[1] = y1_[0] = y1_[1] = 0.f; }
    void process(float* left, float* right, int start, int count, float sampleRate, DenormalOffset& denormal);
    static double pole(float sampleRate);

private:
    bool silentCycle(const float* left, const float* right, int count, double R, float d) const;
    float x1_[2] = {0.f, 0.f};
    float y1_[2] = {0.f, 0.f};
};

}  // namespace ivorel
