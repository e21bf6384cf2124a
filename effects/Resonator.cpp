#include "effects/Resonator.h"

#include "effects/EffectLfo.h"
#include "effects/FeedbackGain.h"

namespace ivorel {

void Resonator::clear() {
    s_ = 0.f;
    as_ = -0.95f;
    for (Channel& c : ch_) {
        c.fbk = c.u1 = 0.f;
        for (float& y : c.y) y = 0.f;
    }
}

namespace {
// One sample through the six all-pass stages; returns the output of stage 6.
inline float allpassChain(float u, float as, float d, float& u1, float* y) {
    float prevOld = u1;  // previous input of the current stage
    float in = u;        // new input of the current stage
    u1 = u;
    for (int k = 0; k < 6; ++k) {
        const float old = y[k];
        y[k] = as * in + prevOld - as * old + d;
        prevOld = old;
        in = y[k];
    }
    return y[5];
}
}  // namespace

void Resonator::process(float* left, float* right, int start, int count, bool rf, const EffectParams& p,
                        EffectShared& shared) {
    const LfoReading lfo = evaluateLfo(shared.tables, p.rate, p.shape, p.sliceCounter, 1);
    const float t = p.base + lfo.value * p.depth * (1.f - p.base);
    s_ = lfo.shape == 0 ? 0.95f * s_ + 0.05f * t : 0.75f * s_ + 0.25f * t;
    float a = 0.65f * s_ - 0.95f;
    if (!(a >= -0.95f)) a = -0.95f;  // also catches NaN
    if (a > -0.3f) a = -0.3f;
    shared.feedback.update(0.79794 * p.feed, rf, lfo.index);
    const float fb = shared.feedback.value();
    const float wet = p.mix, dry = 1.f - p.mix;

    float d = shared.denormal.value;
    float as = as_;
    Channel& L = ch_[0];
    Channel& R = ch_[1];
    for (int i = start; i < start + count; ++i) {
        as = 0.95f * as + 0.05f * a;
        const float xl = left[i];
        const float yl = allpassChain(xl + L.fbk + d, as, d, L.u1, L.y);
        L.fbk = yl * fb + d;
        left[i] = wet * yl + dry * xl + d;
        const float xr = right[i];
        const float yr = allpassChain(xr + R.fbk + d, as, d, R.u1, R.y);
        R.fbk = yr * fb + d;
        right[i] = wet * yr + dry * xr + d;
        d = -d;
    }
    as_ = as;
    shared.denormal.value = d;
}

}  // namespace ivorel
