#include "effects/StereoDelay.h"

#include <algorithm>

#include "effects/EffectParams.h"

namespace ivorel {

namespace {
// Ring capacity: trunc(rate), at least 1 sample and at most about 21 s at
// 48 kHz, so a bogus rate cannot ask for gigabytes.
int capacityFor(float rate) {
    if (!(rate == rate)) return 44100;
    if (rate < 1.f) return 1;
    if (rate > 1048576.f) return 1048576;
    return static_cast<int>(rate);
}
}  // namespace

StereoDelay::StereoDelay(float constructionSampleRate) : n_(capacityFor(constructionSampleRate)) {
    for (Channel& c : ch_) {
        c.ring.assign(static_cast<size_t>(n_), 0.f);
        c.write = n_ / 2;
        c.read = 0;
    }
}

void StereoDelay::clear() {
    for (Channel& c : ch_) std::fill(c.ring.begin(), c.ring.end(), 0.f);
}

int StereoDelay::ringLength(float t) const {
    const float tt = t * t;
    const double len = static_cast<double>(n_) * static_cast<double>(tt);
    if (!(len >= 1.0)) return 1;  // also NaN
    if (len >= n_) return n_;
    return static_cast<int>(len);
}

float StereoDelay::mixCurve(float mix) {
    if (mix < 0.5f) {
        const float m2 = 2.f * mix;
        return m2 * m2 * 0.5f;
    }
    return mix;
}

void StereoDelay::process(float* left, float* right, int start, int count, const SliceContext& ctx) {
    int len[2];
    float m[2], fb[2];
    for (int c = 0; c < 2; ++c) {
        const int base = c == 0 ? kDelTime1 : kDelTime2;
        len[c] = ringLength(boundedParam(ctx.v[base]));
        // Feedback and mix beyond 0..1 would let the loop gain 0.75 * fb * m exceed 1.
        fb[c] = unitParam(ctx.v[base + 1]);
        m[c] = mixCurve(unitParam(ctx.v[base + 2]));
    }
    DenormalOffset fallback;
    DenormalOffset& denormal = ctx.denormal ? *ctx.denormal : fallback;
    float d = denormal.value;
    float* bufs[2] = {left, right};
    for (int i = start; i < start + count; ++i) {
        for (int c = 0; c < 2; ++c) {
            Channel& ch = ch_[c];
            const float x = bufs[c][i];
            const float delayed = ch.ring[static_cast<size_t>(ch.read)];
            const float out = m[c] * delayed + (1.f - m[c]) * x + d;
            bufs[c][i] = out;
            // 0.75 * fb * out from the left in double, the sum rounded when stored.
            ch.ring[static_cast<size_t>(ch.write)] = static_cast<float>(x + 0.75 * fb[c] * out + d);
            ch.write = ch.write >= len[c] - 1 ? 0 : ch.write + 1;
            ch.read = ch.read >= len[c] - 1 ? 0 : ch.read + 1;
        }
        d = -d;
    }
    denormal.value = d;
}

}  // namespace ivorel
