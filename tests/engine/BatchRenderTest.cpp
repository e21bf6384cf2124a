// The batched voice renderer against the renderers written one voice at a
// time, straight from their per-sample formulas, and the telling values of
// the voice arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/base/Curve.h"
#include "engine/VoiceRender.h"
#include "tests/engine/EngineFixture.h"

using namespace ivorel;

namespace {

uint32_t counterFrom(float x) {  // trunc, wrapping modulo 2^32
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

// One voice over one slice, sample by sample, with the shared offset d.
void renderOne(const VoiceJob& job, float* left, float* right, int count, float& d) {
    Voice& v = *job.voice;
    const VoiceRun& r = job.run;
    uint32_t fc = v.frameCounter;
    float off = v.loopOffset;
    float sc = v.smoothedCutoff, sg = v.smoothedGain, s1 = v.s1, s2 = v.s2, s3 = v.s3, s4 = v.s4;
    for (int i = 0; i < count; ++i) {
        sc = static_cast<float>(0.99 * sc + 0.01 * r.k);
        const float g = 1.f - sc;
        const double fb = 0.83 * r.q * (1.f + 1.f / g);
        float x = static_cast<float>(fc + static_cast<uint32_t>(i)) * r.inc;
        if (r.looped) x += off;
        int32_t n = FloorToIndex(x);
        if (r.looped) {
            if (static_cast<uint32_t>(n) >= r.playLength) {
                const uint32_t length = r.playLength - r.loopStart;
                uint32_t m = static_cast<uint32_t>(n) - r.playLength;
                if (m >= length) m %= length;
                m += r.loopStart;
                if (r.exactWrap) {
                    const float xe = static_cast<float>(m) + (x - static_cast<float>(n));
                    fc = counterFrom(xe / r.inc - static_cast<float>(i));
                    off = xe - static_cast<float>(fc + static_cast<uint32_t>(i)) * r.inc;
                    x = xe;
                    n = std::min(FloorToIndex(xe), static_cast<int32_t>(r.playLength));
                } else {
                    x = static_cast<float>(m);
                    fc = counterFrom(x / r.inc - static_cast<float>(i));
                    n = FloorToIndex(x);
                }
            }
        } else if (static_cast<uint64_t>(static_cast<uint32_t>(n)) + 1u >= r.playLength) {
            break;
        }
        const float y0 = r.s[n] * (1.f / 524288.f), y1 = r.s[n + 1] * (1.f / 524288.f);
        const float y = y0 + (y1 - y0) * (x - static_cast<float>(n));
        const float x0 = y + d;
        double u = x0;
        if (r.distort) u = (x0 > 0.f ? 0.1 : -0.1) * r.dist.amount + x0 * (1.f - r.dist.mix);
        s1 = static_cast<float>((u + fb * (s1 - s2)) * sc + g * s1 + d);
        s2 = g * s2 + s1 * sc + d;
        s3 = static_cast<float>((fb * (s3 - s4) + 0.5 * s2) * sc + g * s3 + d);
        s4 = g * s4 + s3 * sc + d;
        sg = static_cast<float>(0.99 * sg + 0.01 * r.a + d);
        float o = s4 * sg + d;
        if (r.looped) o *= sg;
        left[i] += o * r.gainLeft + d;
        right[i] += o * r.gainRight + d;
        d = -d;
    }
    v.lastIncrement = r.inc;
    v.loopOffset = off;
    v.frameCounter = fc + static_cast<uint32_t>(count);
    v.smoothedCutoff = sc;
    v.smoothedGain = sg;
    v.s1 = s1, v.s2 = s2, v.s3 = s3, v.s4 = s4;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sample data of every kind the renderers meet: a tone, a kit hit with exact
// zeros at its head, in its middle and at its tail, and a loop of silence.
struct Samples {
    std::vector<int16_t> tone, kit, silence;
    Samples() : tone(6003), kit(3003), silence(403, 0) {
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(15000 * std::sin(i * 0.0371) + 5000 * std::sin(i * 0.31));
        for (std::size_t i = 0; i < kit.size(); ++i) {
            const bool quiet = i < 300 || (i >= 1200 && i < 1500) || i >= 2500;
            kit[i] = quiet ? 0 : static_cast<int16_t>(20000 * std::sin(i * 0.05) * (1.0 - i / 3003.0));
        }
    }
};

// A randomised voice and its slice setup; `kind` picks the renderer. A held
// voice has run long enough for its cutoff and gain smoothing to sit on
// their fixed points (the gain on the pair the alternating offset steps
// between), as they do in most slices.
void makeVoice(std::mt19937& rng, const Samples& smp, int kind, bool held, Voice& v, VoiceJob& job) {
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    v = Voice();
    v.s1 = unit(rng) - 0.5f;
    v.s2 = unit(rng) - 0.5f;
    v.s3 = (unit(rng) - 0.5f) * 0.1f;
    v.s4 = (unit(rng) - 0.5f) * 0.1f;
    v.smoothedGain = unit(rng);
    v.smoothedCutoff = unit(rng) * 0.9f;
    VoiceRun& r = job.run;
    r = VoiceRun{};
    r.looped = kind & 1;
    r.distort = kind & 2;
    const std::vector<int16_t>& s = rng() % 3 == 0 ? smp.kit : rng() % 5 == 0 ? smp.silence : smp.tone;
    r.s = s.data();
    r.playLength = static_cast<uint32_t>(s.size() - 3);
    // Every other looped voice loops inside its sample, from a loop start
    // anywhere below its end (one sample before it included), keeping the
    // fraction at its wraps; some have wrapped before (an offset carried).
    if (r.looped && rng() % 2 == 0) {
        const uint32_t choice = static_cast<uint32_t>(rng() % 4);
        r.loopStart = choice == 0 ? r.playLength - 1 : static_cast<uint32_t>(rng() % r.playLength);
        r.exactWrap = true;
        if (rng() % 2) v.loopOffset = unit(rng) * 0.99f;
    }
    // Increments from far below to well above one source sample per frame.
    r.inc = std::ldexp(0.5f + unit(rng), static_cast<int>(rng() % 7) - 4);
    const uint32_t positions = static_cast<uint32_t>(r.playLength / r.inc);
    switch (rng() % 5) {
        case 0: v.frameCounter = 0; break;
        case 1: v.frameCounter = positions > 300 ? positions - static_cast<uint32_t>(rng() % 300) : 0; break;
        case 2: v.frameCounter = static_cast<uint32_t>(rng() % (positions + 1)); break;
        case 3: v.frameCounter = positions + 5000; break;  // a one-shot used up long ago
        default: v.frameCounter = 0xffffffffu - static_cast<uint32_t>(rng() % 500); break;  // about to wrap
    }
    switch (rng() % 16) {
        case 0:  // a wild pitch: positions beyond 2^30
            r.inc = std::ldexp(0.5f + unit(rng), 21);
            v.frameCounter = 500 + static_cast<uint32_t>(rng() % 1600);
            break;
        case 1:  // a position just below 2^31, where FloorToIndex saturates at 2147418112
            r.inc = 2097119.125f;
            v.frameCounter = 1024;
            r.s = smp.tone.data();
            r.playLength = static_cast<uint32_t>(smp.tone.size() - 3);
            r.loopStart = std::min(r.loopStart, r.playLength - 1);
            break;
        default: break;
    }
    v.lastIncrement = r.inc;
    r.a = unit(rng) * 1.2f;
    r.k = unit(rng) * 0.9f;
    r.q = rng() % 4 == 0 ? 0.f : unit(rng);
    r.gainLeft = unit(rng);
    r.gainRight = rng() % 6 == 0 ? 0.f : unit(rng);
    r.dist = {r.distort, unit(rng) * (rng() % 3 == 0 ? 0.f : 1.f), unit(rng)};
    if (held) {
        float d = 1e-20f;
        for (int i = 0; i < 6000; ++i, d = -d) {
            v.smoothedCutoff = static_cast<float>(0.99 * v.smoothedCutoff + 0.01 * r.k);
            v.smoothedGain = static_cast<float>(0.99 * v.smoothedGain + 0.01 * r.a + d);
        }
    }
    job.voice = &v;
}

// Runs of 1 to 40 voices (every batch size of up to 32 voices, and several
// batches in a row), each run of one renderer or of all four mixed, slices of
// odd and even lengths, every third run of held voices: the batched renderer
// leaves the same buffers, the same voice states and the same offset as the
// voices rendered one by one in job order.
// Every build of the loops where the processor runs it, each with the width
// chosen per batch (0) and with every width forced on every batch: one lane
// (batches of up to 4 voices), four and eight lanes (up to 16; the SSE2 build
// runs eight as four), sixteen (up to 32, AVX-512 only).
// Renders the jobs of va batched and a copy of them one by one in job order
// over `count` frames of buffers holding `seed`'s noise, from offset d0:
// both leave the same buffers, the same voice states and the same offset.
void expectBatchedEqualsOneByOne(std::vector<Voice>& va, std::vector<VoiceJob>& ja, int count, float d0,
                                 std::mt19937& seed, const std::string& what) {
    const int jobs = static_cast<int>(ja.size());
    std::vector<Voice> vb = va;
    std::vector<VoiceJob> jb = ja;
    for (int j = 0; j < jobs; ++j) jb[j].voice = &vb[j];
    std::vector<float> la(count), ra(count);
    std::uniform_real_distribution<float> unit(-0.1f, 0.1f);
    for (int i = 0; i < count; ++i) la[i] = ra[i] = unit(seed);
    std::vector<float> lb = la, rb = ra;
    DenormalOffset da;
    da.value = d0;
    SliceContext ctx = enginetest::makeContext(44100.f, &da);
    renderVoiceJobs(ja.data(), jobs, la.data(), ra.data(), 0, count, ctx);
    float db = d0;
    for (int j = 0; j < jobs; ++j) renderOne(jb[j], lb.data(), rb.data(), count, db);

    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(sameBits(la[i], lb[i])) << what << " frame " << i << ": " << la[i] << " " << lb[i];
        ASSERT_TRUE(sameBits(ra[i], rb[i])) << what << " frame " << i;
    }
    for (int j = 0; j < jobs; ++j) {
        const Voice &a = va[j], &b = vb[j];
        ASSERT_EQ(a.frameCounter, b.frameCounter) << what << " voice " << j;
        ASSERT_TRUE(sameBits(a.lastIncrement, b.lastIncrement)) << what << " voice " << j;
        ASSERT_TRUE(sameBits(a.smoothedGain, b.smoothedGain) && sameBits(a.smoothedCutoff, b.smoothedCutoff))
            << what << " voice " << j;
        ASSERT_TRUE(sameBits(a.s1, b.s1) && sameBits(a.s2, b.s2) && sameBits(a.s3, b.s3) && sameBits(a.s4, b.s4))
            << what << " voice " << j;
        ASSERT_TRUE(sameBits(a.loopOffset, b.loopOffset)) << what << " voice " << j;
    }
    ASSERT_TRUE(sameBits(da.value, db)) << what;
}

struct KernelWidth {
    VoiceKernel kernel;
    int lanes;
};

class BatchedVoices : public ::testing::TestWithParam<KernelWidth> {
protected:
    void SetUp() override {
        if (!voiceKernelSupported(GetParam().kernel)) {
            GTEST_SKIP() << (GetParam().kernel == VoiceKernel::Avx512 ? "the processor lacks AVX-512F and AVX-512VL"
                                                                      : "the processor lacks AVX2 and FMA");
        }
        saved = voiceKernel();
        savedLanes = voiceBatchLanes();
        setVoiceKernel(GetParam().kernel);
        setVoiceBatchLanes(GetParam().lanes);
    }
    void TearDown() override {
        setVoiceKernel(saved);
        setVoiceBatchLanes(savedLanes);
    }
    VoiceKernel saved = VoiceKernel::Sse2;
    int savedLanes = 0;
};

INSTANTIATE_TEST_SUITE_P(Kernels, BatchedVoices,
                         ::testing::Values(KernelWidth{VoiceKernel::Sse2, 0}, KernelWidth{VoiceKernel::Sse2, 1},
                                           KernelWidth{VoiceKernel::Sse2, 4}, KernelWidth{VoiceKernel::Sse2, 8},
                                           KernelWidth{VoiceKernel::Avx2, 0}, KernelWidth{VoiceKernel::Avx2, 1},
                                           KernelWidth{VoiceKernel::Avx2, 4}, KernelWidth{VoiceKernel::Avx2, 8},
                                           KernelWidth{VoiceKernel::Avx512, 0}, KernelWidth{VoiceKernel::Avx512, 16}),
                         [](const auto& info) {
                             const std::string kernel = info.param.kernel == VoiceKernel::Avx512 ? "Avx512"
                                                        : info.param.kernel == VoiceKernel::Avx2 ? "Avx2"
                                                                                                 : "Sse2";
                             return kernel +
                                    (info.param.lanes ? "Lanes" + std::to_string(info.param.lanes) : "ByCount");
                         });

TEST_P(BatchedVoices, EveryRendererAndBatchSizeEqualsVoicesOneByOne) {
    ASSERT_EQ(voiceKernel(), GetParam().kernel);
    ASSERT_EQ(voiceBatchLanes(), GetParam().lanes);
    const Samples smp;
    std::mt19937 rng(2024);
    const int lengths[] = {440, 479, 1, 2, 63, 64, 65, 130};
    int trial = 0;
    for (int jobsInRun = 1; jobsInRun <= 40; ++jobsInRun) {
        for (int kind = 0; kind <= 4; ++kind) {  // 4: the kinds mixed
            for (int rep = 0; rep < 2; ++rep, ++trial) {
                const int count = lengths[trial % std::size(lengths)];
                std::vector<Voice> va(jobsInRun), vb(jobsInRun);
                std::vector<VoiceJob> ja(jobsInRun), jb(jobsInRun);
                for (int j = 0; j < jobsInRun; ++j) {
                    const int k = kind == 4 ? static_cast<int>(rng() % 4) : kind;
                    makeVoice(rng, smp, k, trial % 3 == 0, va[j], ja[j]);
                    vb[j] = va[j];
                    jb[j] = ja[j];
                    jb[j].voice = &vb[j];
                }
                std::vector<float> la(count), ra(count);
                std::uniform_real_distribution<float> unit(-0.1f, 0.1f);
                // Every third frame starts at -0: where no voice sounds, it stays -0.
                for (int i = 0; i < count; ++i) la[i] = ra[i] = i % 3 == 0 ? -0.f : unit(rng);
                std::vector<float> lb = la, rb = ra;
                DenormalOffset da;
                da.value = rep ? -1e-20f : 1e-20f;
                SliceContext ctx = enginetest::makeContext(44100.f, &da);
                renderVoiceJobs(ja.data(), jobsInRun, la.data(), ra.data(), 0, count, ctx);
                float db = rep ? -1e-20f : 1e-20f;
                for (int j = 0; j < jobsInRun; ++j) renderOne(jb[j], lb.data(), rb.data(), count, db);

                const std::string what = "voices " + std::to_string(jobsInRun) + " kind " + std::to_string(kind) +
                                         " count " + std::to_string(count);
                for (int i = 0; i < count; ++i) {
                    ASSERT_TRUE(sameBits(la[i], lb[i])) << what << " frame " << i << ": " << la[i] << " " << lb[i];
                    ASSERT_TRUE(sameBits(ra[i], rb[i])) << what << " frame " << i;
                }
                for (int j = 0; j < jobsInRun; ++j) {
                    const Voice &a = va[j], &b = vb[j];
                    ASSERT_EQ(a.frameCounter, b.frameCounter) << what << " voice " << j;
                    ASSERT_TRUE(sameBits(a.lastIncrement, b.lastIncrement)) << what << " voice " << j;
                    ASSERT_TRUE(sameBits(a.smoothedGain, b.smoothedGain) &&
                                sameBits(a.smoothedCutoff, b.smoothedCutoff))
                        << what << " voice " << j;
                    ASSERT_TRUE(sameBits(a.s1, b.s1) && sameBits(a.s2, b.s2) && sameBits(a.s3, b.s3) &&
                                sameBits(a.s4, b.s4))
                        << what << " voice " << j;
                }
                ASSERT_TRUE(sameBits(da.value, db)) << what;
            }
        }
    }
}

// Full batches of voices that sound through whole blocks without a wrap,
// where the loops may read each voice's samples from a window around its
// positions: increments below one sample per frame, near two (the widest a
// window of 16 positions holds) and above, positions from 128 to beyond
// 2^21 (where a float position keeps quarters only), loops inside and
// around the sample with carried offsets, and batches where every fourth
// voice moves slowly 8 to 40 samples before the end of its sample, so that
// its window would pass the end for a few blocks while the others play on.
// Each case is a run of 16, one of 32 and one of 48 voices (two batches in a
// row).
TEST_P(BatchedVoices, SteadyBlocksEqualVoicesOneByOne) {
    ASSERT_EQ(voiceKernel(), GetParam().kernel);
    std::vector<int16_t> wave(1 << 22 | 3);
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<int16_t>(14000 * std::sin(i * 0.0173) + 9000 * std::sin(i * 0.61));
    struct Case {
        const char* what;
        float incLow, incHigh;         // increments drawn from this range
        uint32_t firstLow, firstHigh;  // source position at the slice start
        int kind;                      // 0 one-shot, 1 looped, 2 distorted one-shot, 3 distorted looped
        bool nearEnd;                  // every fourth voice starts 8 to 40 samples before playLength
    };
    const Case cases[] = {
        {"slow one-shots", 0.05f, 0.99f, 128, 100000, 0, false},
        {"one-shots near one", 0.9f, 1.1f, 128, 3000000, 2, false},
        {"near two", 1.9f, 2.1f, 200, 100000, 0, false},
        {"fast loops", 2.1f, 5.f, 200, 100000, 1, false},
        {"mixed loops", 0.01f, 3.f, 128, 4000000, 3, false},
        {"far positions", 0.5f, 1.5f, 3000000, 4100000, 1, false},
        {"one-shots at their end", 0.3f, 2.5f, 128, 100000, 0, true},
        {"loops at their end", 0.3f, 2.5f, 128, 100000, 1, true},
    };
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        for (const int voices : {16, 32, 48}) {
            for (const int count : {440, 77}) {
                std::vector<Voice> va(voices);
                std::vector<VoiceJob> ja(voices);
                std::uniform_real_distribution<float> inc(c.incLow, c.incHigh), unit(0.f, 1.f);
                for (int j = 0; j < voices; ++j) {
                    Voice& v = va[j];
                    v = Voice();
                    v.s1 = unit(rng) - 0.5f, v.s2 = unit(rng) - 0.5f;
                    v.s3 = (unit(rng) - 0.5f) * 0.1f, v.s4 = (unit(rng) - 0.5f) * 0.1f;
                    v.smoothedGain = unit(rng), v.smoothedCutoff = unit(rng) * 0.9f;
                    VoiceRun& r = ja[j].run;
                    r = VoiceRun{};
                    r.looped = c.kind & 1;
                    r.distort = c.kind & 2;
                    r.s = wave.data();
                    r.playLength = static_cast<uint32_t>(wave.size() - 3);
                    if (r.looped && j % 2) {
                        r.loopStart = static_cast<uint32_t>(rng() % r.playLength);
                        r.exactWrap = true;
                        v.loopOffset = unit(rng) * 0.99f;
                    }
                    const bool atEnd = c.nearEnd && j % 4 == 0;
                    r.inc = atEnd ? 0.01f + unit(rng) * 0.09f : inc(rng);
                    const uint32_t first =
                        atEnd ? r.playLength - 8 - static_cast<uint32_t>(rng() % 33)
                              : c.firstLow + static_cast<uint32_t>(rng() % (c.firstHigh - c.firstLow + 1));
                    v.frameCounter = static_cast<uint32_t>(first / r.inc);
                    v.lastIncrement = r.inc;
                    r.a = unit(rng), r.k = unit(rng) * 0.9f, r.q = unit(rng);
                    r.gainLeft = unit(rng), r.gainRight = unit(rng);
                    r.dist = {r.distort, unit(rng), unit(rng)};
                    ja[j].voice = &v;
                }
                const std::string what =
                    std::string(c.what) + ", voices " + std::to_string(voices) + " count " + std::to_string(count);
                expectBatchedEqualsOneByOne(va, ja, count, 1e-20f, rng, what);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Values where the last bits decide the sound.
TEST(RenderTellingValues, CounterRescaleIncrementAndOffsetOrder) {
    // Counter rescale in single precision: 2072 * 0.741819859 / 0.741819918
    // rounds to 2072 in float (2071.99... in double).
    struct Rescale {
        uint32_t counter;
        float last, inc;
        uint32_t expect;
    };
    const Rescale rescales[] = {{2072, 0x1.7bcfdp-1f, 0x1.7bcfd2p-1f, 2072},
                                {440, 0.25f, 0.5f, 220},
                                {1000, 1.f, 3.f, 333},
                                {4000000000u, 1.f, 0.5f, 3705032704u}};  // 8e9 wraps modulo 2^32
    for (const Rescale& c : rescales) EXPECT_EQ(rescaledCounter(c.counter, c.last, c.inc), c.expect) << c.counter;

    // Increment of note 61 at 48 kHz: the power of two in double precision,
    // rounded once (a float power of two gives 0x1.f25f1ep-1).
    {
        Voice v;
        v.key = 61 + 12;
        SampleZone z;
        PitchState pitch;
        VoiceModulation mod;
        const SliceContext ctx = enginetest::makeContext(48000.f);
        EXPECT_EQ(voiceIncrement(v, z, ctx, pitch, mod), 0x1.f25f16p-1f);
    }

    // The offset's sign per lane: three one-shots over silence with channel
    // gains 0, so each output sample is the sum of the lanes' offsets. The
    // first voice ends after three samples; the second starts from the sign
    // the first left, the third from the sign after the second's eight.
    {
        std::vector<int16_t> zeros(64, 0);
        Voice voices[3];
        VoiceJob jobs[3];
        const uint32_t lengths[] = {4, 61, 61};
        for (int j = 0; j < 3; ++j) {
            jobs[j].voice = &voices[j];
            jobs[j].run.s = zeros.data();
            jobs[j].run.playLength = lengths[j];
            jobs[j].run.inc = 1.f;
        }
        DenormalOffset d;  // +1e-20
        const SliceContext ctx = enginetest::makeContext(44100.f, &d);
        float left[8] = {}, right[8] = {};
        renderVoiceJobs(jobs, 3, left, right, 0, 8, ctx);
        const int lanesSum[8] = {-1, 1, -1, 2, -2, 2, -2, 2};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(left[i], lanesSum[i] * 1e-20f) << i;
        EXPECT_EQ(d.value, -1e-20f);  // 3 + 8 + 8 flips
        EXPECT_EQ(voices[0].frameCounter, 8u);
    }
}

// Smoothing steps whose float and double forms differ in the last bit: the
// double form is rounded to float once, where the value is stored.
TEST(RenderTellingValues, SmoothingStepsInDoublePrecision) {
    std::vector<int16_t> zeros(64, 0);
    Voice v;
    v.smoothedCutoff = 0x1.666666p-1f;  // 0.7: settled for k = 0.7 (float factors move it to 0x1.666668p-1)
    v.smoothedGain = 0.5f;
    VoiceJob job;
    job.voice = &v;
    job.run.s = zeros.data();
    job.run.playLength = 64;
    job.run.inc = 1.f;
    job.run.k = 0x1.666666p-1f;
    job.run.a = 0x1.666666p-1f;
    DenormalOffset d;
    const SliceContext ctx = enginetest::makeContext(44100.f, &d);
    float left[1] = {}, right[1] = {};
    renderVoiceJobs(&job, 1, left, right, 0, 1, ctx);
    EXPECT_EQ(v.smoothedCutoff, 0x1.666666p-1f);
    EXPECT_EQ(v.smoothedGain, 0x1.010624p-1f);  // float factors: 0x1.010626p-1

    // The shared bend glide: 0.9 * 0.5 + 0.1 * 0.1f.
    Voice key;
    key.key = 72;
    SampleZone z;
    PitchState pitch;
    pitch.smoothedBend = 0.5f;
    pitch.pitchBend = 0.1f;
    VoiceModulation mod;
    voiceIncrement(key, z, enginetest::makeContext(44100.f), pitch, mod);
    EXPECT_EQ(pitch.smoothedBend, 0x1.d70a3ep-2f);  // float factors: 0x1.d70a3cp-2
}

}  // namespace
