#include "effects/Flanger.h"

#include <algorithm>

#include "core/base/Curve.h"
#include "core/base/EffectLfo.h"
#include "effects/FeedbackGain.h"

namespace ivorel {

int flangerTapShift(float s, float depth, float base) {
    return FloorToIndex((s * depth * (1.f - base) + base) * 306.f);
}

Flanger::Flanger() : ring_(2 * kRingSize, 0.f) {}

void Flanger::clear() {
    std::fill(ring_.begin(), ring_.end(), 0.f);
    f_[0] = f_[1] = 0.f;
    s_ = 0.f;
    w_ = 0;
}

void Flanger::process(float* left, float* right, int start, int count, bool rf, const EffectParams& p,
                      EffectShared& shared) {
    constexpr unsigned kMask = kRingSize - 1;
    const LfoReading lfo = evaluateLfo(shared.tables, p.rate, p.shape, p.sliceCounter, 2);
    const float t = lfo.value * p.depth * (1.f - p.base) + p.base;
    shared.feedback.update(0.995 * p.feed, rf, lfo.index);
    const float fb = shared.feedback.value();
    // The loop gain is wet * fb; a mix beyond +-1 would make it exceed 0.75.
    // wet and so the tapped signal y are doubles; y is rounded where it is
    // stored (the feedback sample and the output).
    const double wet = 0.75 * std::clamp(p.mix, -1.f, 1.f);

    float d = shared.denormal.value;
    float s = s_;
    unsigned w = w_;
    float* rings[2] = {ring_.data(), ring_.data() + kRingSize};
    float* bufs[2] = {left, right};
    for (int i = start; i < start + count; ++i) {
        // The glide in double precision, rounded to float once: the tap
        // index below depends on the last bits of s.
        s = static_cast<float>(0.995 * s + 0.005 * t);
        const int shift = flangerTapShift(s, p.depth, p.base);
        const unsigned tapPos = (w - 310u + static_cast<unsigned>(shift)) & kMask;
        for (int c = 0; c < 2; ++c) {
            float* R = rings[c];
            const float x = bufs[c][i];
            const float prev = R[(w - 1u) & kMask];
            const float newest = x + f_[c];
            R[(w + 1u) & kMask] = newest;
            R[w & kMask] = static_cast<float>((prev + newest) * 0.5 + d);
            const double y = R[tapPos] * wet + x + d;
            f_[c] = static_cast<float>(y * fb + d);
            bufs[c][i] = static_cast<float>(y * 0.5);
        }
        w = (w + 2u) & kMask;
        d = -d;
    }
    s_ = s;
    w_ = w;
    shared.denormal.value = d;
}

}  // namespace ivorel
