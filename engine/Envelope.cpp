#include "engine/Envelope.h"

#include <algorithm>

namespace ivorel {

float safeCurve(float x) { return x == x ? SignedCurve(x) : 0.f; }

namespace {

// Seconds since note-on. The clock wraps, so the age is taken modulo 2^32:
// a start up to 2^31 frames ahead (a note later in the block) reads as 0,
// and the voice stage keeps held ages below kMaxVoiceAge, far from that half.
float timeOn(const Voice& v, const SliceContext& ctx) {
    const uint32_t age = ctx.renderedFrames - v.startFrame;
    if (age >= 0x80000000u) return 0.f;
    return static_cast<float>(age) / ctx.sampleRate;
}

float timeOff(const Voice& v, const SliceContext& ctx) {
    return static_cast<float>(ctx.renderedFrames - v.releaseFrame) / ctx.sampleRate;
}

// Attack-decay-sustain shape of a held voice.
float heldShape(float tOn, float a, float d, float s) {
    if (tOn < a) return tOn / a;
    if (tOn < a + d) return s + (1.f - s) * (1.f - (tOn - a) / d);
    return s;
}

}  // namespace

float ampEnvelope(const Voice& v, const SliceContext& ctx) {
    const float* p = ctx.v;
    if (v.held) {
        const float a = envelopeTime(std::max(p[kAttack], 0.03f));
        return heldShape(timeOn(v, ctx), a, envelopeTime(p[kDecay]), p[kSustain]);
    }
    if (v.releasing) {
        const float r = releaseTime(p[kRelease]);
        const float tOff = timeOff(v, ctx);
        if (tOff <= r) return (1.f - tOff / r) * v.releaseLevel;
    }
    return 0.f;
}

float filterEnvelope(const Voice& v, const SliceContext& ctx) {
    const float* p = ctx.v;
    float base = safeCurve(0.5f * p[kCutoff] + 0.5f);
    if (p[kReso] > 0.01f && base > 0.99f) base = 0.99f;
    if (v.held) {
        const float e = heldShape(timeOn(v, ctx), envelopeTime(p[kFAttack]), envelopeTime(p[kFDecay]), p[kFSustain]);
        const float m = std::min(p[kFAmount] * e + (1.f - e) * p[kFVelo] * v.velocity, 1.f);
        return base + (1.f - base) * m;
    }
    if (v.releasing) {
        const float r = std::max(v.releaseCutoff - base, 0.f);
        const float rt = releaseTime(p[kFRelease]);
        const float tOff = timeOff(v, ctx);
        if (tOff <= rt) return (1.f - tOff / rt) * r + base;
    }
    return 0.f;
}

}  // namespace ivorel
