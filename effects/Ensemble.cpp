/*
 * Mixes two pitch-shifted voices into a stereo slice in place, running the left core before the
 * right each sample and carrying the alternating denormal offset on through the caller's
 * reference.
 */
#include "effects/Ensemble.h"

#include "effects/EffectParams.h"

namespace ivorel {

namespace {
inline float amountOf(float a) {
    a = boundedParam(a);
    // The floor keeps both ratios off exactly 1: at 0.001 the left one is 1.000025, so the read
    // position still drifts against the write index.
    return a < 0.001f ? 0.001f : a;
}
}  // namespace

double Ensemble::ratioLeft(float amount) { return 1.0 + 0.025 * amountOf(amount); }
double Ensemble::ratioRight(float amount) { return 1.0 - 0.015 * amountOf(amount); }

void Ensemble::clear() {
    core_[0].clear();
    core_[1].clear();
}

// 0.01f itself (just below 0.01) is off too.
bool Ensemble::active(float mix) { return !(static_cast<double>(boundedParam(mix)) < 0.01); }

void Ensemble::process(float* left, float* right, int start, int count, float amount, float mix,
                       DenormalOffset& denormal) {
    const double rl = ratioLeft(amount), rr = ratioRight(amount);
    if (!active(mix)) return;
    mix = boundedParam(mix);
    float d = denormal.value;
    for (int i = start; i < start + count; ++i) {
        const float xl = left[i], xr = right[i];
        const float yl = core_[0].shift(xl, rl, d);
        // Needs yl from this same sample, so the left core must run first.
        const float yr = core_[1].shift(yl + xr, rr, d);
        left[i] = xl * (1.f - mix) + yl * mix;
        right[i] = xr * (1.f - mix) + yr * mix;
        d = -d;
    }
    denormal.value = d;
}

}  // namespace ivorel
