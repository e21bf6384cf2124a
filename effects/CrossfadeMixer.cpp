/*
 * Blends two processed copies of a slice under one weight that glides towards the LFO, which is
 * read once per call. Glide state and offset sign carry over, so the weight continues where the
 * last slice ended.
 */
#include "effects/CrossfadeMixer.h"

#include <algorithm>

#include "core/base/EffectLfo.h"

namespace ivorel {

void CrossfadeScratch::clear() {
    for (auto* v : {&al, &ar, &bl, &br}) std::fill(v->begin(), v->end(), 0.f);
}

void CrossfadeMixer::process(float* left, float* right, int start, int count, const CrossfadeScratch& scratch,
                             const EffectParams& p, EffectShared& shared) {
    const LfoReading lfo = evaluateLfo(shared.tables, p.rate, p.shape, p.sliceCounter, 1);
    float d = shared.denormal.value;
    const double k = 0.05 * lfo.value + d;  // glide step in double, per slice
    float s = s_;
    const float* al = scratch.al.data();
    const float* ar = scratch.ar.data();
    const float* bl = scratch.bl.data();
    const float* br = scratch.br.data();
    for (int i = 0; i < count; ++i) {
        // Offset aside, s settles at the LFO value v: 0.95 v + 0.05 v = v.
        s = static_cast<float>(0.95 * s + k + d);
        const float w = s * p.depth * (1.f - p.base) + p.base;  // in this order, in single precision
        // w = 1 leaves only path A.
        left[start + i] = w * al[i] + (1.f - w) * bl[i] + d;
        right[start + i] = w * ar[i] + (1.f - w) * br[i] + d;
        d = -d;
    }
    s_ = s;
    shared.denormal.value = d;
}

}  // namespace ivorel
