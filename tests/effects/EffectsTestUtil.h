#pragma once
#include <cmath>
#include <vector>

#include "core/base/SliceContext.h"
#include "effects/EffectParams.h"
#include "effects/FeedbackGain.h"
#include "core/base/LfoTables.h"

namespace ivorel::test {

// A slice snapshot with every value 0 except the ones a test sets.
struct Slice {
    SliceContext ctx;
    DenormalOffset denormal;
    explicit Slice(float rate = 44100.f) {
        for (float& v : ctx.v) v = 0.f;
        ctx.sampleRate = rate;
        ctx.denormal = &denormal;
    }
    Slice(const Slice&) = delete;  // ctx points at this object's offset
    Slice& operator=(const Slice&) = delete;
    Slice& set(int index, float value) {
        ctx.v[index] = value;
        return *this;
    }
    EffectParams params() const { return EffectParams::fromSlice(ctx); }
};

// Tables, feedback gain and offset for driving one processor on its own.
struct Shared {
    LfoTables tables;
    FeedbackGain feedback;
    DenormalOffset denormal;
    EffectShared get() { return EffectShared{tables, feedback, denormal}; }
};

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(int n = 0) : l(n, 0.f), r(n, 0.f) {}
    int size() const { return static_cast<int>(l.size()); }
};

inline Stereo sine(int n, double hz, double rate, float amp = 0.5f) {
    Stereo s(n);
    for (int i = 0; i < n; ++i) {
        s.l[i] = amp * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
        s.r[i] = amp * static_cast<float>(std::sin(2 * M_PI * hz * i / rate + 1.0));
    }
    return s;
}

// Peak amplitude of x[from..to).
inline float peak(const std::vector<float>& x, int from, int to) {
    float m = 0.f;
    for (int i = from; i < to; ++i) m = std::fmax(m, std::fabs(x[i]));
    return m;
}

}  // namespace ivorel::test
