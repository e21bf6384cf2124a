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

// Four voices side by side, one per lane of a float vector (SSE on x86; plain
// scalar code where the target has no vector unit). The voice filter's
// feedback path is serial within a voice, so lanes let the processor work on
// four of those chains at once.
typedef float Lanes __attribute__((vector_size(32)));
constexpr int kLanes = 8;

typedef int32_t IntLanes __attribute__((vector_size(32)));

// Source positions of one output sample for all lanes. Where every position
// lies in [128, 2^30) the vector conversion's truncation equals FloorToIndex
// exactly (a float there has no bits below 1/65536, so the rounding to 1/65536
// changes nothing); otherwise each lane takes the scalar form.
constexpr float kVectorIndexLow = 128.f;
constexpr float kVectorIndexHigh = 1073741824.f;

// Samples a one-shot voice renders in a slice of `count` before its sample is
// used up (count when it lasts the whole slice): the first i for which
// FloorToIndex((counter + i) * inc) + 1 >= playLength. Positions only grow
// while the counter does not wrap within the slice, so a bisection finds it.
int oneShotFrames(const VoiceRun& r, uint32_t counter, int count) {
    auto usedUp = [&](int i) {
        const float x = static_cast<float>(counter + static_cast<uint32_t>(i)) * r.inc;
        return static_cast<uint64_t>(static_cast<uint32_t>(sampleIndex(x))) + 1u >= r.playLength;
    };
    if (counter > 0xffffffffu - static_cast<uint32_t>(count - 1)) {
        int i = 0;  // the counter wraps within this slice: test sample by sample
        while (i < count && !usedUp(i)) ++i;
        return i;
    }
    if (!usedUp(count - 1)) return count;
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (usedUp(mid)) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// frames[j]: samples lane j renders (count, or fewer for a one-shot that ends);
// dStart[j]: the denormal offset lane j starts from.
template <bool Looped, bool Distort, int N>
void runLanes(VoiceJob* const* jobs, float* left, float* right, int count, const int* frames,
              const float* dStart) {
    static_assert(N >= 1 && N <= kLanes, "one to eight voices per batch");
    Lanes s1{}, s2{}, s3{}, s4{}, sg{}, sc{}, a{}, k{}, q{};
    // Unused lanes get a position that passes the range test and is never read.
    Lanes incv = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
    IntLanes fcv = {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024};
    Lanes glv{}, grv{};
    Lanes d{}, amount{}, keep{};
    int end[kLanes] = {};
    uint32_t pl[kLanes] = {};
    const int16_t* smp[kLanes] = {};
    bool live[kLanes] = {};
    for (int j = 0; j < N; ++j) {
        const Voice& v = *jobs[j]->voice;
        const VoiceRun& r = jobs[j]->run;
        s1[j] = v.s1; s2[j] = v.s2; s3[j] = v.s3; s4[j] = v.s4;
        sg[j] = v.smoothedGain;
        sc[j] = v.smoothedCutoff;
        a[j] = r.a; k[j] = r.k; q[j] = r.q;
        fcv[j] = static_cast<int32_t>(v.frameCounter);
        incv[j] = r.inc;
        glv[j] = r.gainLeft; grv[j] = r.gainRight;
        pl[j] = r.playLength;
        smp[j] = r.s;
        live[j] = true;
        end[j] = frames[j];
        d[j] = dStart[j];
        amount[j] = r.dist.amount;
        keep[j] = 1.f - r.dist.mix;
    }
    const Lanes one = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
    auto counter = [&](int j) { return static_cast<uint32_t>(fcv[j]); };
    auto writeBack = [&](int j, uint32_t frameCounter) {
        Voice& v = *jobs[j]->voice;
        v.s1 = s1[j]; v.s2 = s2[j]; v.s3 = s3[j]; v.s4 = s4[j];
        v.smoothedGain = sg[j];
        v.smoothedCutoff = sc[j];
        v.frameCounter = frameCounter;
        v.lastIncrement = incv[j];
    };
    // Positions only grow until a loop wraps: when the first and the last of
    // the slice are in the vector range, so is every one between them.
    bool rangeHolds = true;
    {
        const Lanes first = __builtin_convertvector(fcv, Lanes) * incv;
        const Lanes last = __builtin_convertvector(fcv + (count - 1), Lanes) * incv;
        for (int j = 0; j < N; ++j)
            rangeHolds &= first[j] >= kVectorIndexLow && last[j] < kVectorIndexHigh && last[j] >= first[j];
    }

    for (int i = 0; i < count; ++i) {
        // x = (counter + i) * inc in single precision. The counter is unsigned;
        // as a signed lane it converts alike while the sum stays below 2^31, and
        // a larger sum gives a negative x, which the range test sends to the
        // scalar form.
        Lanes x = __builtin_convertvector(fcv + i, Lanes) * incv;
        IntLanes n;
        Lanes frac;
        bool inRange = rangeHolds;
        if (!inRange) {
            inRange = true;
            for (int j = 0; j < N; ++j) inRange &= x[j] >= kVectorIndexLow && x[j] < kVectorIndexHigh;
        }
        if (inRange) {
            n = __builtin_convertvector(x, IntLanes);
            frac = x - __builtin_convertvector(n, Lanes);
        } else {
            for (int j = 0; j < N; ++j) {
                x[j] = static_cast<float>(counter(j) + static_cast<uint32_t>(i)) * incv[j];
                n[j] = sampleIndex(x[j]);
                frac[j] = x[j] - static_cast<float>(n[j]);
            }
        }

        // Per lane: the loop wrap or the end of a one-shot, and the two
        // samples. The lanes' results are gathered into vectors in registers.
        struct Read {
            int32_t s0, s1;
            float frac;
        };
        auto read = [&](int j) -> Read {
            if (j >= N || (!Looped && !live[j])) return {0, 0, 0.f};
            int32_t nj = n[j];
            float fj = frac[j];
            if constexpr (Looped) {
                if (static_cast<uint32_t>(nj) >= pl[j]) {
                    // Wrap to the start: drop the fraction and move the counter
                    // so that (counter + i) * inc continues from there.
                    uint32_t m = static_cast<uint32_t>(nj) - pl[j];
                    if (m >= pl[j]) m %= pl[j];
                    const float xm = static_cast<float>(m);
                    fcv[j] = static_cast<int32_t>(toFrameCounter(xm / incv[j] - static_cast<float>(i)));
                    nj = static_cast<int32_t>(m);
                    fj = 0.f;
                    rangeHolds = false;  // positions start again near 0
                }
            } else {
                if (i >= end[j]) {
                    // Sample used up: the voice keeps its state as it stands
                    // before this sample, with the cutoff smoothing (which
                    // comes before the end test) advanced by it, and adds
                    // nothing more in this slice.
                    live[j] = false;
                    writeBack(j, counter(j) + static_cast<uint32_t>(count));
                    jobs[j]->voice->smoothedCutoff = 0.99f * sc[j] + 0.01f * k[j];
                    return {0, 0, 0.f};
                }
            }
            return {smp[j][nj], smp[j][nj + 1], fj};
        };
        const Read l0 = read(0), l1 = read(1), l2 = read(2), l3 = read(3);
        const Read l4 = read(4), l5 = read(5), l6 = read(6), l7 = read(7);
        const IntLanes r0 = {l0.s0, l1.s0, l2.s0, l3.s0, l4.s0, l5.s0, l6.s0, l7.s0};
        const IntLanes r1 = {l0.s1, l1.s1, l2.s1, l3.s1, l4.s1, l5.s1, l6.s1, l7.s1};
        frac = Lanes{l0.frac, l1.frac, l2.frac, l3.frac, l4.frac, l5.frac, l6.frac, l7.frac};
        const Lanes y0 = __builtin_convertvector(r0, Lanes) * kSampleScale;
        const Lanes y1 = __builtin_convertvector(r1, Lanes) * kSampleScale;
        Lanes y = y0 + (y1 - y0) * frac + d;
        if constexpr (Distort) {
            // (y > 0 ? 0.1 : -0.1) * amount + y * (1 - mix), lane by lane.
            const Lanes positive = __builtin_convertvector(y > 0.f, Lanes);  // -1 or 0
            y = (-0.1f - 0.2f * positive) * amount + y * keep;
        }

        // Smoothing and the voice filter, all lanes at once.
        sc = 0.99f * sc + 0.01f * k;
        const Lanes g = one - sc;
        const Lanes fb = 0.83f * q * (one + one / g);
        s1 = (y + fb * (s1 - s2)) * sc + g * s1 + d;
        s2 = g * s2 + s1 * sc + d;
        s3 = (fb * (s3 - s4) + 0.5f * s2) * sc + g * s3 + d;
        s4 = g * s4 + s3 * sc + d;
        sg = 0.99f * sg + 0.01f * a + d;
        Lanes o = s4 * sg + d;
        if constexpr (Looped) o *= sg;

        // Mixed in voice order, as if the voices were rendered one by one.
        const Lanes cl = o * glv + d, cr = o * grv + d;
        float outL = left[i], outR = right[i];
        for (int j = 0; j < N; ++j) {
            if (!Looped && !live[j]) continue;
            outL += cl[j];
            outR += cr[j];
        }
        left[i] = outL;
        right[i] = outR;
        d = -d;
    }

    for (int j = 0; j < N; ++j)
        if (Looped || live[j]) writeBack(j, counter(j) + static_cast<uint32_t>(count));
}

template <bool Looped, bool Distort>
void runBatch(VoiceJob* const* jobs, int n, float* left, float* right, int count, const int* f,
              const float* d) {
    switch (n) {
        case 1: runLanes<Looped, Distort, 1>(jobs, left, right, count, f, d); break;
        case 2: runLanes<Looped, Distort, 2>(jobs, left, right, count, f, d); break;
        case 3: runLanes<Looped, Distort, 3>(jobs, left, right, count, f, d); break;
        case 4: runLanes<Looped, Distort, 4>(jobs, left, right, count, f, d); break;
        case 5: runLanes<Looped, Distort, 5>(jobs, left, right, count, f, d); break;
        case 6: runLanes<Looped, Distort, 6>(jobs, left, right, count, f, d); break;
        case 7: runLanes<Looped, Distort, 7>(jobs, left, right, count, f, d); break;
        default: runLanes<Looped, Distort, 8>(jobs, left, right, count, f, d); break;
    }
}

}  // namespace

uint32_t rescaledCounter(uint32_t counter, float lastIncrement, float inc) {
    const float x = static_cast<float>(counter) * lastIncrement / inc;  // single precision throughout
    return toFrameCounter(x);
}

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
    // The power of two and both products in double precision, rounded to
    // float once.
    return static_cast<float>(std::exp2(static_cast<double>(semis / 12.f)) * f * ratio);
}

bool prepareVoice(Voice& v, float e, const SampleZone* zones, uint32_t zoneCount, const SliceContext& ctx,
                  PitchState& pitch, VoiceModulation& mod, VoiceJob& job) {
    const float* p = ctx.v;
    const float c = filterEnvelope(v, ctx) * 40000.f / ctx.sampleRate;
    float a = (1.f - p[kVelo]) * e + p[kVelo] * v.velocity * e;
    float k = (1.f - p[kFVelo]) * c + p[kFVelo] * v.velocity * c;
    // Out-of-range or NaN parameters must not poison the voice's memories.
    if (!std::isfinite(a)) a = 0.f;
    k = k > 0.f ? std::min(k, kMaxFilterCoefficient) : 0.f;

    // The zone test: after a sample-set change the zone number names a zone of
    // the new set, which may not cover this voice.
    if (v.zone >= zoneCount) return false;
    const SampleZone& z = zones[v.zone];
    const uint32_t key = static_cast<uint32_t>(v.key);
    const uint32_t vel = velocityIndex(v.velocity);
    if (key < z.keyLow || key > z.keyHigh || vel < z.velocityLow || vel > z.velocityHigh) return false;

    VoiceRun& r = job.run;
    r = VoiceRun{};
    r.distort = static_cast<double>(p[kEffType]) + 0.1 >= 77.0;
    if (r.distort) r.dist = mod.distortionSetup(ctx);
    if (!z.hasSamples()) return false;
    if (z.looped && z.playLength == 0) return false;  // too short to wrap

    const float inc = voiceIncrement(v, z, ctx, pitch, mod);
    if (!(inc > 0.f) || !std::isfinite(inc)) return false;
    if (v.lastIncrement == 0.f) v.lastIncrement = inc;
    if (inc != v.lastIncrement) v.frameCounter = rescaledCounter(v.frameCounter, v.lastIncrement, inc);

    const float reso = p[kReso];
    r.s = z.samples.get();
    r.playLength = z.playLength;
    r.looped = z.looped;
    r.inc = inc;
    r.a = a;
    r.k = k;
    r.q = reso > 0.f ? std::min(reso, 1.f) : 0.f;
    r.gainLeft = z.gainLeft;
    r.gainRight = z.gainRight;
    job.voice = &v;
    return true;
}

void renderVoiceJobs(VoiceJob* jobs, int jobCount, float* left, float* right, int start, int count,
                     const SliceContext& ctx) {
    if (count <= 0 || jobCount <= 0) return;
    DenormalOffset local;
    float& d = ctx.denormal ? ctx.denormal->value : local.value;
    float* l = left + start;
    float* r = right + start;
    VoiceJob* batch[kLanes];
    int frames[kLanes];
    float dStart[kLanes];
    int i = 0;
    while (i < jobCount) {
        // Consecutive voices of the same renderer form one batch of up to eight.
        const bool looped = jobs[i].run.looped, distort = jobs[i].run.distort;
        int n = 0;
        while (n < kLanes && i < jobCount && jobs[i].run.looped == looped && jobs[i].run.distort == distort) {
            // The offset flips after every sample of every voice in voice
            // order, as if the voices were rendered one after another: each
            // voice starts from the sign the voices before it left.
            frames[n] = looped ? count : oneShotFrames(jobs[i].run, jobs[i].voice->frameCounter, count);
            dStart[n] = d;
            if (frames[n] & 1) d = -d;
            batch[n++] = &jobs[i++];
        }
        if (looped) {
            if (distort) runBatch<true, true>(batch, n, l, r, count, frames, dStart);
            else runBatch<true, false>(batch, n, l, r, count, frames, dStart);
        } else {
            if (distort) runBatch<false, true>(batch, n, l, r, count, frames, dStart);
            else runBatch<false, false>(batch, n, l, r, count, frames, dStart);
        }
    }
}

}  // namespace ivorel
