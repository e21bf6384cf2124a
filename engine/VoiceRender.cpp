#include "engine/VoiceRender.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/Envelope.h"
#include "engine/VoiceKernel.h"

namespace ivorel {

namespace {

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
        if (usedUp(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

bool processorHas(VoiceKernel k) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (k == VoiceKernel::Avx2) return avx2;
#if defined(IVOREL_WIDE_LOOPS_ON_AVX2)
    // This build's 512-bit loops were compiled for AVX2 (to check them on
    // processors without AVX-512).
    if (k == VoiceKernel::Avx512) return avx2;
#else
    if (k == VoiceKernel::Avx512)
        return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#endif
    return true;
#else
    return k == VoiceKernel::Sse2;
#endif
}

VoiceBatchRenderer rendererFor(VoiceKernel k) {
    switch (k) {
        case VoiceKernel::Avx512: return renderVoiceBatchAvx512;
        case VoiceKernel::Avx2: return renderVoiceBatchAvx2;
        default: return renderVoiceBatchSse2;
    }
}

// The widest lanes of a build's loops.
int widestLanes(VoiceKernel k) { return k == VoiceKernel::Avx512 ? 16 : k == VoiceKernel::Avx2 ? 8 : 4; }

// The widest loops the processor runs, unless IVOREL_VOICE_KERNEL names
// narrower ones: sse2, avx2 or avx512 (to compare them; a build the
// processor lacks gives the widest it has). Chosen when the library loads.
VoiceKernel initialKernel() {
    const char* forced = std::getenv("IVOREL_VOICE_KERNEL");
    VoiceKernel widest = VoiceKernel::Avx512;
    if (forced && std::strcmp(forced, "sse2") == 0) widest = VoiceKernel::Sse2;
    if (forced && std::strcmp(forced, "avx2") == 0) widest = VoiceKernel::Avx2;
    for (const VoiceKernel k : {VoiceKernel::Avx512, VoiceKernel::Avx2})
        if (static_cast<int>(k) <= static_cast<int>(widest) && processorHas(k)) return k;
    return VoiceKernel::Sse2;
}

std::atomic<VoiceKernel> gKernel{initialKernel()};
std::atomic<int> gLanes{0};

}  // namespace

void setVoiceBatchLanes(int lanes) {
    gLanes.store(lanes == 1 || lanes == 4 || lanes == 8 || lanes == 16 ? lanes : 0, std::memory_order_relaxed);
}

int voiceBatchLanes() { return gLanes.load(std::memory_order_relaxed); }

int lanesForVoices(int voices) {
    // A lone voice runs one lane wide, up to four voices one four-lane
    // vector: the filter's recurrence sets the pace there, and a narrower
    // vector carries fewer empty lanes through it.
    if (voices <= 1) return 1;
    if (voices <= 4) return 4;
    if (voices <= 16) return 8;
    return 16;  // two 16-lane vectors, where the build has them
}

bool voiceKernelSupported(VoiceKernel k) { return processorHas(k); }

VoiceKernel voiceKernel() { return gKernel.load(std::memory_order_relaxed); }

const char* voiceKernelName(VoiceKernel k) {
    switch (k) {
#if defined(IVOREL_WIDE_LOOPS_ON_AVX2)
        case VoiceKernel::Avx512: return "AVX-512 (its loops compiled for AVX2)";
#else
        case VoiceKernel::Avx512: return "AVX-512";
#endif
        case VoiceKernel::Avx2: return "AVX2";
        default: return "SSE2";
    }
}

void setVoiceKernel(VoiceKernel k) {
    if (processorHas(k)) gKernel.store(k, std::memory_order_relaxed);
}

uint32_t rescaledCounter(uint32_t counter, float lastIncrement, float inc) {
    const float x = static_cast<float>(counter) * lastIncrement / inc;  // single precision throughout
    return toFrameCounter(x);
}

float voiceIncrement(const Voice& v, const SampleZone& z, const SliceContext& ctx, PitchState& pitch,
                     VoiceModulation& mod) {
    const float* p = ctx.v;
    // The pitch in semitones is a double from the fine tune's half semitone
    // on; the integer-scaled float terms join it one by one.
    double semis = (p[kCoarse] * 24.f - 12.f) + (p[kFine] - 0.5) + z.tune;
    pitch.smoothedBend = static_cast<float>(0.9 * pitch.smoothedBend + 0.1 * pitch.pitchBend);
    const float w = mod.advancePitchLfo(ctx);
    semis = semis + 2.f * pitch.smoothedBend + 2.f * p[kLfoDepth] * w + 2.f * pitch.modulationAmount * w +
            static_cast<float>(v.key - 72) + z.pitchOffset;
    const float sr = ctx.sampleRate;
    const float ratio = 1.f - (sr - 44100.f) / sr;  // 44100 / sampleRate

    // Fold into 0..12 semitones by octaves (NaN passes through unchanged).
    semis = std::clamp(semis, -static_cast<double>(kMaxPitchSemitones), static_cast<double>(kMaxPitchSemitones));
    double f = 1.0;
    while (semis > 12.0 || semis < 0.0) {
        if (semis > 11.0) {
            semis -= 12.0;
            f *= 2.0;
        } else {
            semis += 12.0;
            f *= 0.5;
        }
    }
    // The power of two and both products in double precision, rounded to
    // float once.
    return static_cast<float>(std::exp2(semis / 12.0) * f * ratio);
}

bool prepareVoice(Voice& v, float e, const SampleZone* zones, uint32_t zoneCount, const SliceContext& ctx,
                  PitchState& pitch, VoiceModulation& mod, VoiceJob& job) {
    const float* p = ctx.v;
    const float c = filterEnvelope(v, ctx) * 40000.f / ctx.sampleRate;
    // A zone with a velocity curve takes its gain's velocity share from the
    // curve (looked up at note-on); every other zone from the velocity itself.
    const bool curved = v.zone < zoneCount && zones[v.zone].velocityGain;
    float a = (1.f - p[kVelo]) * e + p[kVelo] * (curved ? v.ampVelocity : v.velocity) * e;
    float k = (1.f - p[kFVelo]) * c + p[kFVelo] * v.velocity * c;
    // Out-of-range or NaN parameters must not poison the voice's memories.
    if (!std::isfinite(a)) a = 0.f;
    k = k > 0.f ? std::min(k, kMaxFilterCoefficient) : 0.f;

    // The zone test: after a sample-set change the zone number names a zone of
    // the new set, which may not cover this voice.
    if (v.zone >= zoneCount) return false;
    const SampleZone& z = zones[v.zone];
    const uint32_t key = static_cast<uint32_t>(v.key);
    const uint32_t vel = z.exactVelocity ? v.noteVelocity : velocityIndex(v.velocity);
    if (key < z.keyLow || key > z.keyHigh || vel < z.velocityLow || vel > z.velocityHigh) return false;
    if (z.rules.hasEnvelope) {
        // The zone's envelope at the slice's start; a looped zone's renderer
        // applies the gain twice, so it takes the square root.
        const uint32_t age = ctx.renderedFrames - v.startFrame;
        const float seconds = age >= 0x80000000u ? 0.f : static_cast<float>(age) / ctx.sampleRate;
        const float level = zoneEnvelopeLevel(z.rules, seconds);
        a *= z.looped ? std::sqrt(level) : level;
    }

    VoiceRun& r = job.run;
    r = VoiceRun{};
    r.distort = valueDistortsVoices(p[kEffType]);
    if (r.distort) r.dist = mod.distortionSetup(ctx);
    if (!z.hasSamples()) return false;

    // Every voice with samples advances the shared bend smoothing and pitch
    // LFO, also a looped one too short to wrap (playLength 0), which then
    // renders nothing.
    const float inc = voiceIncrement(v, z, ctx, pitch, mod);
    if (z.looped && z.playLength == 0) return false;
    if (!(inc > 0.f) || !std::isfinite(inc)) return false;
    if (v.lastIncrement == 0.f) v.lastIncrement = inc;
    if (inc != v.lastIncrement) {
        if (z.loopPoints) {
            // Keep the position with its fraction: the counter at the new
            // speed, the offset for the rest.
            const float x = static_cast<float>(v.frameCounter) * v.lastIncrement + v.loopOffset;
            v.frameCounter = toFrameCounter(x / inc);
            v.loopOffset = x - static_cast<float>(v.frameCounter) * inc;
        } else {
            v.frameCounter = rescaledCounter(v.frameCounter, v.lastIncrement, inc);
        }
    }

    const float reso = p[kReso];
    r.s = z.samples.get();
    r.playLength = z.playLength;
    r.loopStart = z.loopStart;
    r.looped = z.looped;
    r.exactWrap = z.loopPoints;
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
    const VoiceKernel kernel = voiceKernel();
    const VoiceBatchRenderer render = rendererFor(kernel);
    // A forced width caps the batches at what that width holds; otherwise
    // each batch gets the width its number of voices runs fastest at.
    const int forced = voiceBatchLanes();
    const int capacity = batchCapacity(forced ? std::min(forced, widestLanes(kernel)) : widestLanes(kernel));
    auto flush = [&](VoiceBatch& batch) {
        batch.lanes = forced ? forced : lanesForVoices(batch.n);
        render(batch, l, r, count);
        batch.n = 0;
    };
    VoiceBatch batch;
    for (int i = 0; i < jobCount; ++i) {
        VoiceJob& job = jobs[i];
        const bool looped = job.run.looped, distort = job.run.distort;
        const int frames = looped ? count : oneShotFrames(job.run, job.voice->frameCounter, count);
        if (frames == 0) {
            // A one-shot whose sample is used up adds nothing; its cutoff
            // smoothing still takes the step that comes before the end test.
            Voice& v = *job.voice;
            v.smoothedCutoff = static_cast<float>(0.99 * v.smoothedCutoff + 0.01 * job.run.k);
            v.frameCounter += static_cast<uint32_t>(count);
            v.lastIncrement = job.run.inc;
            continue;
        }
        // Consecutive voices of the same renderer form one batch of up to 16.
        if (batch.n == capacity || (batch.n > 0 && (batch.looped != looped || batch.distort != distort))) flush(batch);
        batch.looped = looped;
        batch.distort = distort;
        // The offset flips after every sample of every voice in voice order,
        // as if the voices were rendered one after another: each voice starts
        // from the sign the voices before it left.
        batch.jobs[batch.n] = &job;
        batch.frames[batch.n] = frames;
        batch.dStart[batch.n] = d;
        if (frames & 1) d = -d;
        ++batch.n;
    }
    if (batch.n > 0) flush(batch);
}

}  // namespace ivorel
