#pragma once
#include <cstdint>

#include "core/base/Curve.h"
#include "core/base/SliceContext.h"

namespace ivorel {

class LfoTables;
class FeedbackGain;

// 0..1, NaN reads as 0. Used where a value beyond 0..1 would make a
// feedback loop or a recursive filter unstable.
inline float unitParam(float x) {
    if (!(x > 0.f)) return 0.f;
    return x > 1.f ? 1.f : x;
}

// Sample rate the effect coefficients are computed with: the engine rate,
// held within 1 kHz .. 1 MHz (44.1 kHz when it is not a number).
inline float effectSampleRate(float fs) {
    if (!(fs == fs)) return 44100.f;
    if (fs < 1000.f) return 1000.f;
    if (fs > 1e6f) return 1e6f;
    return fs;
}

// The effect parameters of one slice, read once from the slice snapshot.
// Per-stage overrides are applied to a copy of this, never to the snapshot.
struct EffectParams {
    float base = 0.f, rate = 0.f, depth = 0.f, feed = 0.f, mix = 0.f;
    int shape = 0;  // menu position of EffShape
    int type = -1;  // menu position of EffType; NaN selects nothing
    uint32_t sliceCounter = 0;
    float sampleRate = 44100.f;

    static EffectParams fromSlice(const SliceContext& ctx) {
        EffectParams p;
        p.base = boundedParam(ctx.v[kEffBase]);
        p.rate = boundedParam(ctx.v[kEffRate]);
        p.depth = boundedParam(ctx.v[kEffDepth]);
        p.feed = boundedParam(ctx.v[kEffFeed]);
        p.mix = boundedParam(ctx.v[kEffMix]);
        p.shape = menuIndex(ctx.v[kEffShape], 0);
        p.type = menuIndex(ctx.v[kEffType], -1);
        p.sliceCounter = ctx.sliceCounter;
        p.sampleRate = effectSampleRate(ctx.sampleRate);
        return p;
    }
};

// What the chain processors share besides their own state.
struct EffectShared {
    const LfoTables& tables;
    FeedbackGain& feedback;
    DenormalOffset& denormal;
};

}  // namespace ivorel
