/*
 * Runs the halved slice through the reverb model into scratch buffers, low-passes that result and
 * blends it with the dry signal in place. The filter memories and the alternating denormal offset
 * carry over from one slice to the next.
 */
#include "effects/ReverbStage.h"

#include <algorithm>

#include "core/base/Curve.h"

namespace ivorel {

ReverbStage::ReverbStage() : outL_(kMaxSlice, 0.f), outR_(kMaxSlice, 0.f) {
    model_.setDry(0.f);
    model_.setWet(1.f);
}

float ReverbStage::lowpassCoefficient(float base, float fs) { return SignedCurve((20000.f / fs) * base); }

void ReverbStage::process(float* left, float* right, int start, int count, const EffectParams& p,
                          EffectShared& shared) {
    count = std::min(count, kMaxSlice);  // the chain never hands more
    // Room size and damping beyond 0..1 would make the combs or their
    // low-passes unstable, and a negative base the output low-pass.
    room_ = unitParam(p.depth);
    damp_ = unitParam(p.base);
    model_.setRoomSize(room_);
    model_.setDamp(damp_);
    const float wetMix = 2.f * p.mix;
    const float dryMix = 1.f - p.mix;
    for (int i = start; i < start + count; ++i) {
        left[i] *= 0.5f;
        right[i] *= 0.5f;
    }
    // Separate output buffers keep the halved input intact for the dry mix below.
    model_.processReplace(left + start, right + start, outL_.data(), outR_.data(), count, 1);
    const float c = lowpassCoefficient(damp_, p.sampleRate);
    float d = shared.denormal.value;
    for (int i = 0; i < count; ++i) {
        lpL_ = c * outL_[i] + (1.f - c) * lpL_ + d;
        // The dry part is already halved: mix 0.25 gives 0.375 of the input plus 0.5 of the
        // filtered wet signal.
        left[start + i] = lpL_ * wetMix + left[start + i] * dryMix + d;
        lpR_ = (1.f - c) * lpR_ + c * outR_[i] + d;
        right[start + i] = right[start + i] * dryMix + lpR_ * wetMix + d;
        d = -d;
    }
    shared.denormal.value = d;
}

}  // namespace ivorel
