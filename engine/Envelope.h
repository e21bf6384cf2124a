#pragma once
#include <cstdint>

#include "core/base/ParameterUnits.h"
#include "core/base/SliceContext.h"
#include "engine/Voice.h"

namespace ivorel {

// SignedCurve with NaN read as 0 (NaN would otherwise become a table index).
float safeCurve(float x);

// envelopeTime and releaseTime (seconds for the envelope values) are
// core/base/ParameterUnits.h's.

// Target gain of a voice for the slice described by ctx (0 when the voice
// has nothing to say). Reads Attack, Decay, Sustain, Release from ctx.v.
float ampEnvelope(const Voice& v, const SliceContext& ctx);

// Cutoff envelope value 0..1 of a voice for the slice. Reads Cutoff, Reso,
// fAttack, fDecay, fSustain, fRelease, fAmount, fVelo from ctx.v.
float filterEnvelope(const Voice& v, const SliceContext& ctx);

// Largest voice filter coefficient. At 1 the feedback 1 + 1/(1 - f) divides by
// zero and above 1 the filter runs away; the envelope reaches
// 40000 / sampleRate, so the bound only acts below 40.4 kHz.
constexpr float kMaxFilterCoefficient = 0.99f;

// One sample of the four-pole resonant low-pass: two resonant two-pole
// sections, the second fed half of the first's output. Returns s4.
struct VoiceFilterState {
    float s1, s2, s3, s4;
};
inline float voiceFilterStep(VoiceFilterState& st, float u, float f, float g, float fb, float d) {
    st.s1 = (u + fb * (st.s1 - st.s2)) * f + g * st.s1 + d;
    st.s2 = g * st.s2 + st.s1 * f + d;
    st.s3 = (fb * (st.s3 - st.s4) + 0.5f * st.s2) * f + g * st.s3 + d;
    st.s4 = g * st.s4 + st.s3 * f + d;
    return st.s4;
}

}  // namespace ivorel
