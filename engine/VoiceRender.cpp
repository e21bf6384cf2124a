#include "engine/VoiceRender.h"

#include <algorithm>
#include <cmath>

#include "engine/Envelope.h"

namespace ivorel {

namespace {

// Unsigned 32-bit frame counter from a real value, wrapping modulo 2^32 as the
// counter does (so a slightly negative value lands just below 2^32).
inline uint32_t toFrameCounter(double x) {
    if (!(std::fabs(x) < 9.0e18)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

constexpr float kSampleScale = 1.f / 524288.f;  // 2^-19: full scale 0.0625

struct VoiceRun {
    const int16_t* s;
    uint32_t playLength;
    float inc;
    float a;  // target gain
    float k;  // target filter coefficient
    float q;  // resonance
    float gainLeft, gainRight;
    DistortionSetup dist;
};

template <bool Looped, bool Distort>
void runVoice(Voice& v, const VoiceRun& r, float* left, float* right, int count, float& denormal) {
    float d = denormal;
    VoiceFilterState st{v.s1, v.s2, v.s3, v.s4};
    float sg = v.smoothedGain;
    float sc = v.smoothedCutoff;
    uint32_t fc = v.frameCounter;
    const int16_t* s = r.s;
    const uint32_t pl = r.playLength;
    const float inc = r.inc, a = r.a, k = r.k, q = r.q, gl = r.gainLeft, gr = r.gainRight;

    for (int i = 0; i < count; ++i) {
        sc = 0.99f * sc + 0.01f * k;
        const float g = 1.f - sc;
        const float fb = 0.83f * q * (1.f + 1.f / g);

        float x = static_cast<float>(fc + static_cast<uint32_t>(i)) * inc;
        int32_t n = sampleIndex(x);
        float frac;
        if constexpr (Looped) {
            if (static_cast<uint32_t>(n) >= pl) {
                // Wrap to the start: drop the fraction and move the counter so
                // that (counter + i) * inc continues from the wrapped position.
                uint32_t m = static_cast<uint32_t>(n) - pl;
                if (m >= pl) m %= pl;
                x = static_cast<float>(m);
                fc = toFrameCounter(static_cast<double>(x) / inc - i);
                n = static_cast<int32_t>(m);
                frac = 0.f;
            } else {
                frac = x - static_cast<float>(n);
            }
        } else {
            if (static_cast<uint64_t>(static_cast<uint32_t>(n)) + 1u >= pl) break;  // sample used up
            frac = x - static_cast<float>(n);
        }
        const float y0 = static_cast<float>(s[n]) * kSampleScale;
        const float y1 = static_cast<float>(s[n + 1]) * kSampleScale;
        const float y = y0 + (y1 - y0) * frac;

        float u = y + d;
        if constexpr (Distort) u = applyDistortion(u, r.dist);
        const float s4 = voiceFilterStep(st, u, sc, g, fb, d);

        sg = 0.99f * sg + 0.01f * a + d;
        float o = s4 * sg + d;
        if constexpr (Looped) o *= sg;
        left[i] += o * gl + d;
        right[i] += o * gr + d;
        d = -d;
    }

    v.s1 = st.s1;
    v.s2 = st.s2;
    v.s3 = st.s3;
    v.s4 = st.s4;
    v.smoothedGain = sg;
    v.smoothedCutoff = sc;
    v.frameCounter = fc + static_cast<uint32_t>(count);
    v.lastIncrement = inc;
    denormal = d;
}

}  // namespace

float voiceIncrement(const Voice& v, const SampleZone& z, const SliceContext& ctx, PitchState& pitch,
                     VoiceModulation& mod) {
    const float* p = ctx.v;
    float semis = (p[kCoarse] * 24.f - 12.f) + (p[kFine] - 0.5f) + z.tune;
    pitch.smoothedBend = 0.9f * pitch.smoothedBend + 0.1f * pitch.pitchBend;
    const float w = mod.advancePitchLfo(ctx);
    semis = semis + 2.f * pitch.smoothedBend + 2.f * p[kLfoDepth] * w + 2.f * pitch.modulationAmount * w +
            static_cast<float>(v.key - 72) + z.pitchOffset;
    const float sr = ctx.sampleRate;
    const float ratio = 1.f - (sr - 44100.f) / sr;  // 44100 / sampleRate

    // Fold into 0..12 semitones by octaves (NaN passes through unchanged).
    semis = std::clamp(semis, -kMaxPitchSemitones, kMaxPitchSemitones);
    float f = 1.f;
    while (semis > 12.f || semis < 0.f) {
        if (semis > 11.f) {
            semis -= 12.f;
            f *= 2.f;
        } else {
            semis += 12.f;
            f *= 0.5f;
        }
    }
    return std::exp2(semis / 12.f) * f * ratio;
}

void renderVoice(Voice& v, float e, const SampleZone* zones, uint32_t zoneCount, float* left, float* right,
                 int start, int count, const SliceContext& ctx, PitchState& pitch, VoiceModulation& mod) {
    if (count <= 0) return;
    const float* p = ctx.v;
    const float c = filterEnvelope(v, ctx) * 40000.f / ctx.sampleRate;
    float a = (1.f - p[kVelo]) * e + p[kVelo] * v.velocity * e;
    float k = (1.f - p[kFVelo]) * c + p[kFVelo] * v.velocity * c;
    // Out-of-range or NaN parameters must not poison the voice's memories.
    if (!std::isfinite(a)) a = 0.f;
    k = k > 0.f ? std::min(k, kMaxFilterCoefficient) : 0.f;

    // The zone test: after a sample-set change the zone number names a zone of
    // the new set, which may not cover this voice.
    if (v.zone >= zoneCount) return;
    const SampleZone& z = zones[v.zone];
    const uint32_t key = static_cast<uint32_t>(v.key);
    const uint32_t vel = velocityIndex(v.velocity);
    if (key < z.keyLow || key > z.keyHigh || vel < z.velocityLow || vel > z.velocityHigh) return;

    const bool distort = static_cast<double>(p[kEffType]) + 0.1 >= 77.0;
    VoiceRun r{};
    if (distort) r.dist = mod.distortionSetup(ctx);
    if (!z.hasSamples()) return;
    if (z.looped && z.playLength == 0) return;  // too short to wrap

    const float inc = voiceIncrement(v, z, ctx, pitch, mod);
    if (!(inc > 0.f) || !std::isfinite(inc)) return;
    if (v.lastIncrement == 0.f) v.lastIncrement = inc;
    if (inc != v.lastIncrement)  // keep the source position at the new speed
        v.frameCounter = toFrameCounter(static_cast<double>(v.frameCounter) * v.lastIncrement / inc);

    const float reso = p[kReso];
    r.s = z.samples.get();
    r.playLength = z.playLength;
    r.inc = inc;
    r.a = a;
    r.k = k;
    r.q = reso > 0.f ? std::min(reso, 1.f) : 0.f;
    r.gainLeft = z.gainLeft;
    r.gainRight = z.gainRight;

    DenormalOffset local;
    float& d = ctx.denormal ? ctx.denormal->value : local.value;
    float* l = left + start;
    float* rr = right + start;
    if (z.looped) {
        if (distort) runVoice<true, true>(v, r, l, rr, count, d);
        else runVoice<true, false>(v, r, l, rr, count, d);
    } else {
        if (distort) runVoice<false, true>(v, r, l, rr, count, d);
        else runVoice<false, false>(v, r, l, rr, count, d);
    }
}

}  // namespace ivorel
