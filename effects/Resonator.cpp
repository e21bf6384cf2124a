#include "effects/Resonator.h"

#include "core/base/EffectLfo.h"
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
    // Once per slice, in double precision, rounded when stored.
    s_ = static_cast<float>(lfo.shape == 0 ? 0.95 * s_ + 0.05 * t : 0.75 * s_ + 0.25 * t);
    // The target coefficient stays a double; the per-sample glide toward it
    // runs in double and is rounded to float when stored.
    double a = 0.65 * s_ - 0.95;
    if (!(a >= -0.95)) a = -0.95;  // also catches NaN
    if (a > -0.3) a = -0.3;
    shared.feedback.update(0.79794 * p.feed, rf, lfo.index);
    const float fb = shared.feedback.value();
    const float wet = p.mix, dry = 1.f - p.mix;

    float d = shared.denormal.value;
    float as = as_;
    Channel& L = ch_[0];
    Channel& R = ch_[1];
    for (int i = start; i < start + count; ++i) {
        as = static_cast<float>(0.95 * as + 0.05 * a);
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
