#pragma once
#include <vector>

#include "effects/EffectParams.h"
#include "effects/ReverbModel.h"

namespace ivorel {

// Chain stage around the reverb model: room size from EffDepth, damping from
// EffBase, the halved slice as input, a one-pole low-pass on the wet signal
// whose cutoff follows EffBase, wet 2 * EffMix and dry 1 - EffMix.
class ReverbStage {
public:
    static constexpr int kMaxSlice = 16384;
    ReverbStage();
    void process(float* left, float* right, int start, int count, const EffectParams& p, EffectShared& shared);
    // What clearing the effects does to the reverb: the model's rings only.
    void mute() { model_.mute(); }

    // Low-pass coefficient for EffBase at sample rate fs.
    static float lowpassCoefficient(float base, float fs);

    ReverbModel& model() { return model_; }
    const ReverbModel& model() const { return model_; }
    float lowpassLeft() const { return lpL_; }
    float lowpassRight() const { return lpR_; }
    float lastRoom() const { return room_; }
    float lastDamp() const { return damp_; }

private:
    ReverbModel model_;
    std::vector<float> outL_, outR_;
    float lpL_ = 0.f, lpR_ = 0.f;
    float room_ = 0.f, damp_ = 0.f;
};

}  // namespace ivorel
