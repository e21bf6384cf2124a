#pragma once
#include <memory>

#include "core/base/SliceContext.h"
#include "core/base/VoiceModulation.h"
#include "effects/AmplitudeModulator.h"
#include "effects/CrossfadeMixer.h"
#include "effects/DcBlocker.h"
#include "effects/EffectParams.h"
#include "effects/EffectTypes.h"
#include "effects/Ensemble.h"
#include "effects/FeedbackGain.h"
#include "effects/FilterBank.h"
#include "effects/Flanger.h"
#include "effects/PitchShifter.h"
#include "effects/Resonator.h"
#include "effects/ReverbStage.h"
#include "effects/StereoDelay.h"
#include "effects/SubOscillator.h"

namespace ivorel {

// All effect state of one instrument and the per-slice stages the
// driver runs after the voices, in this order, each in place on the two
// output buffers over [start, start + count):
//   ensemble, chain, dcBlocker, delay.
// Everything is allocated by the constructor; nothing allocates afterwards.
// All calls belong to the audio thread (or to a time the audio thread is
// known not to run).
class Effects {
public:
    // constructionSampleRate sets the delay ring capacity (its integer part).
    explicit Effects(float constructionSampleRate);
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    void ensemble(float* left, float* right, int start, int count, const SliceContext& ctx);
    void chain(float* left, float* right, int start, int count, const SliceContext& ctx);
    void dcBlocker(float* left, float* right, int start, int count, const SliceContext& ctx);
    void delay(float* left, float* right, int start, int count, const SliceContext& ctx);

    // A slice in which the voices added nothing to zeroed buffers: when the
    // ensemble and the chain are off, the DC blocker has settled on silence
    // and both delays are dry, every stage's output alternates between two
    // values per channel. Writes the output times gain (as the driver's master
    // volume does) and takes every state as the stages would; false, with
    // nothing changed, when it does not apply and the stages must run.
    bool silentSlice(float* left, float* right, int start, int count, const SliceContext& ctx, double gain);

    // Silences the effect memories (the effects' share of
    // Instrument::clearEffects; the voice filters are the engine's). Leaves the
    // feedback gain, the reverb's comb stores and output low-pass, the delay
    // positions and the pitch LFO.
    void clear();

    // The pitch LFO and the distortion settings the voice stage reads, on
    // the LFO tables the effects share.
    VoiceModulation& voiceModulation() { return modulation_; }
    const VoiceModulation& voiceModulation() const { return modulation_; }

    float feedbackGain() const { return feedback_.value(); }
    const LfoTables& lfoTables() const { return modulation_.tables(); }
    float pitchLfoValue() const { return modulation_.pitchLfoValue(); }

    // The processors, for inspection.
    const Resonator& resonator() const { return resonator_; }
    const Flanger& flanger() const { return flanger_; }
    const FilterBank& filterBank() const { return filterBank_; }
    const ReverbStage& reverb() const { return reverb_; }
    const SubOscillator& subOscillator() const { return sub_; }
    const AmplitudeModulator& amplitudeModulator() const { return ampMod_; }
    const PitchShifter& pitchShifter() const { return pitchShifter_; }
    const CrossfadeMixer& crossfadeMixer() const { return mixer_; }
    const CrossfadeScratch& crossfadeScratch() const { return scratch_; }
    const Ensemble& ensembleStage() const { return ensemble_; }
    const DcBlocker& dcBlockerStage() const { return dcBlocker_; }
    const StereoDelay& stereoDelay() const { return delay_; }

private:
    DenormalOffset& denormalOf(const SliceContext& ctx) { return ctx.denormal ? *ctx.denormal : fallbackDenormal_; }
    void runChain(float* left, float* right, int start, int count, const EffectParams& p, DenormalOffset& d);
    void runStage(const ChainStage& stage, float* left, float* right, int start, int count, bool rf,
                  const EffectParams& p, EffectShared& shared);

    VoiceModulation modulation_;
    FeedbackGain feedback_;
    Resonator resonator_;
    Flanger flanger_;
    FilterBank filterBank_;
    ReverbStage reverb_;
    SubOscillator sub_;
    AmplitudeModulator ampMod_;
    PitchShifter pitchShifter_;
    CrossfadeMixer mixer_;
    CrossfadeScratch scratch_;
    Ensemble ensemble_;
    DcBlocker dcBlocker_;
    StereoDelay delay_;
    DenormalOffset fallbackDenormal_;
};

}  // namespace ivorel
