#include "effects/DcBlocker.h"

#include "effects/EffectParams.h"

namespace ivorel {

// At 1 kHz (the lowest rate the effects accept) R is 0.497, so |R| < 1 always.
double DcBlocker::pole(float sampleRate) {
    return 1.0 - 502.6548245744 / effectSampleRate(sampleRate);
}

void DcBlocker::process(float* left, float* right, int start, int count, float sampleRate,
                        DenormalOffset& denormal) {
    const double R = pole(sampleRate);  // R * y and the sums after it in double, y rounded when stored
    float d = denormal.value;
    float xl = x1_[0], yl = y1_[0], xr = x1_[1], yr = y1_[1];
    for (int i = start; i < start + count; ++i) {
        const float inL = left[i];
        yl = static_cast<float>(inL - xl + R * yl + d);
        xl = inL;
        left[i] = yl;
        const float inR = right[i];
        yr = static_cast<float>(inR - xr + R * yr + d);
        xr = inR;
        right[i] = yr;
        d = -d;
    }
    x1_[0] = xl;
    y1_[0] = yl;
    x1_[1] = xr;
    y1_[1] = yr;
    denormal.value = d;
}

}  // namespace ivorel
