// The batched voice loops for processors with AVX-512F and AVX-512VL:
// sixteen voices per vector, two vectors side by side (batches of 17 to 32
// voices, so that two filter recurrences overlap; smaller batches run the
// AVX2 build's loops). Where a block plays
// steadily, each voice reads its samples from a window of 33 consecutive
// samples with two plain loads and one permute per 16 output samples
// instead of one load per voice and sample (see readWindows in
// VoiceKernelLoops.h). Written in portable vector code, compiled with
// -mavx512f -mavx512vl and without floating-point contraction, so every
// product and sum is rounded on its own exactly as in the other builds.
//
// With IVOREL_WIDE_LOOPS_ON_AVX2 the same loops are compiled for AVX2
// instead, so that a processor without AVX-512 can check them.
#include "engine/VoiceKernel.h"

#if (defined(__AVX512F__) && defined(__AVX512VL__)) || (defined(IVOREL_WIDE_LOOPS_ON_AVX2) && defined(__AVX2__))
#include <immintrin.h>

#include <cstring>
#include <type_traits>

// Vectors wider than the registers of the AVX2 build of these loops pass
// only between functions of this file.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ivorel {
namespace {

struct Isa {
    static constexpr int W = 16;
    static constexpr int kAll = 0xffff;
    static constexpr bool kNativeFilter = true;
    static constexpr bool kWindowReads = true;
    typedef float F __attribute__((vector_size(64)));
    typedef int32_t I __attribute__((vector_size(64)));
    typedef uint32_t U __attribute__((vector_size(64)));
    typedef double D __attribute__((vector_size(128)));
    typedef uint64_t U64 __attribute__((vector_size(128)));

    // The sign bits of the lanes, lane j in bit j.
    static int movemask(I m) {
#if defined(__AVX512F__)
        return static_cast<int>(_mm512_cmplt_epi32_mask(reinterpret_cast<__m512i>(m), _mm512_setzero_si512()));
#else
        __m256i half[2];
        std::memcpy(half, &m, sizeof half);
        return _mm256_movemask_ps(_mm256_castsi256_ps(half[0])) | _mm256_movemask_ps(_mm256_castsi256_ps(half[1])) << 8;
#endif
    }
    // a >= b, both taken as unsigned.
    static I atLeastUnsigned(I a, I b) { return reinterpret_cast<I>((U)a >= (U)b); }
    // FloorToIndex for -32768 <= x <= 32767: x + 1.5 * 2^36 in double keeps
    // x rounded to 1/65536 in the low 32 bits of the pattern.
    static I floorSmall(F x) {
        const D biased = __builtin_convertvector(x, D) + 103079215104.0;
        const U low = __builtin_convertvector(reinterpret_cast<U64>(biased), U);
        return reinterpret_cast<I>(low) >> 16;
    }
    // The two neighbouring 16-bit samples at p[j] + idx[j], as one 32-bit
    // word per lane (the first sample in the low half).
    __attribute__((always_inline)) static I loadPairsAt(const int16_t* const* p, const int32_t* idx) {
        int32_t w[W];
        for (int j = 0; j < W; ++j) std::memcpy(&w[j], p[j] + idx[j], sizeof w[j]);
        I r;
        std::memcpy(&r, w, sizeof r);
        return r;
    }
    // The same for indices in a vector.
    __attribute__((always_inline)) static I loadPairs(const int16_t* const* p, I n) {
        alignas(64) int32_t idx[W];
        std::memcpy(idx, &n, sizeof idx);
        return loadPairsAt(p, idx);
    }
    // The pairs at p + m[t] for 0 <= m[t] < 2W, from the 2W + 1 samples at
    // p: the words at even offsets from p, those at odd ones from p + 1.
    __attribute__((always_inline)) static I windowPairs(const int16_t* p, I m) {
        I even, odd;
        std::memcpy(&even, p, sizeof even);
        std::memcpy(&odd, p + 1, sizeof odd);
        // Word m / 2 of the even or the odd ones: bit 4 of the index picks odd.
        const I index = (m >> 1) | ((m & 1) << 4);
#if defined(__AVX512F__)
        return reinterpret_cast<I>(_mm512_permutex2var_epi32(
            reinterpret_cast<__m512i>(even), reinterpret_cast<__m512i>(index), reinterpret_cast<__m512i>(odd)));
#else
        int32_t w[W];
        for (int t = 0; t < W; ++t) w[t] = (index[t] & 16) ? odd[index[t] & 15] : even[index[t] & 15];
        I r;
        std::memcpy(&r, w, sizeof r);
        return r;
#endif
    }
    static F lowHalf(I w) { return __builtin_convertvector((w << 16) >> 16, F); }
    static F highHalf(I w) { return __builtin_convertvector(w >> 16, F); }
    // 16 rows of 16: at each of four steps every pair of rows h apart swaps
    // the h-lane blocks off their diagonal.
    static void transpose(F* r) {
        for (int a = 0; a < W; ++a) {
            if (a & 8) continue;
            const F x = r[a], y = r[a + 8];
            r[a] = __builtin_shufflevector(x, y, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
            r[a + 8] = __builtin_shufflevector(x, y, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
        }
        for (int a = 0; a < W; ++a) {
            if (a & 4) continue;
            const F x = r[a], y = r[a + 4];
            r[a] = __builtin_shufflevector(x, y, 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
            r[a + 4] = __builtin_shufflevector(x, y, 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
        }
        for (int a = 0; a < W; ++a) {
            if (a & 2) continue;
            const F x = r[a], y = r[a + 2];
            r[a] = __builtin_shufflevector(x, y, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
            r[a + 2] = __builtin_shufflevector(x, y, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
        }
        for (int a = 0; a < W; ++a) {
            if (a & 1) continue;
            const F x = r[a], y = r[a + 1];
            r[a] = __builtin_shufflevector(x, y, 0, 16, 2, 18, 4, 20, 6, 22, 8, 24, 10, 26, 12, 28, 14, 30);
            r[a + 1] = __builtin_shufflevector(x, y, 1, 17, 3, 19, 5, 21, 7, 23, 9, 25, 11, 27, 13, 29, 15, 31);
        }
    }
};

}  // namespace
}  // namespace ivorel

#include "engine/VoiceKernelLoops.h"

namespace ivorel {
namespace {

// Filter coefficients of one row: cutoff, 1 - cutoff, and feedback and
// cutoff in double.
struct Coefficients {
    F f, gg;
    D fb, fw;
};

struct GroupConstants {
    F gl, gr, keep;
    D up, down;  // 0.1 * amount and -0.1 * amount
    I end;
    F d[2];               // the offset of even and odd rows after r0
    D dw[2];              // the same in double
    Coefficients steady;  // the coefficients of every row when they are steady
};

// The filter pass of two groups of 16 voices (see filterBlock), with the
// steady coefficients and both signs of the offset worked out once. Each
// step runs lines 1 and 2 of row r beside lines 3 and 4 and the gains of
// row r - 1, so that the two groups' four recurrences advance side by side.
// Row r of y holds the row's input; line 2's output goes back into its
// place for the second half.
template <bool Looped, bool Distort, bool Select, bool Steady>
void filterRowsNative(FilterRows& fr) {
    GroupConstants c[2];
    for (int k = 0; k < 2; ++k) {
        const Lanes& L = fr.g[k];
        c[k].gl = L.gl, c[k].gr = L.gr, c[k].keep = L.keep;
        c[k].up = 0.1 * L.amount, c[k].down = -0.1 * L.amount;
        c[k].end = L.end;
        c[k].d[0] = fr.d[k], c[k].d[1] = -fr.d[k];
        c[k].dw[0] = wide(c[k].d[0]), c[k].dw[1] = wide(c[k].d[1]);
        if constexpr (Steady) {
            Coefficients& q = c[k].steady;
            q.f = loadF(fr.cf + k * W);
            q.gg = 1.f - q.f;
            q.fw = wide(q.f);
            q.fb = loadD(fr.cb + k * W);
        }
    }
    F s1[2], s2[2], s3[2], s4[2];
    for (int k = 0; k < 2; ++k) s1[k] = fr.s1[k], s2[k] = fr.s2[k], s3[k] = fr.s3[k], s4[k] = fr.s4[k];
    float* y = fr.y;
    auto coefficients = [&](int r, int k) __attribute__((always_inline)) {
        if constexpr (Steady) {
            return c[k].steady;
        } else {
            const int at = (r & fr.coefRows[k]) * kNativeRow + k * W;
            Coefficients q;
            q.f = loadF(fr.cf + at);
            q.gg = 1.f - q.f;
            q.fw = wide(q.f);
            q.fb = loadD(fr.cb + at);
            return q;
        }
    };
    // `odd` is the parity of r - r0, which picks the offset's sign.
    auto step = [&](auto a, auto b, auto odd, int r) __attribute__((always_inline)) {
        constexpr bool A = decltype(a)::value, B = decltype(b)::value;
        constexpr int signA = decltype(odd)::value, signB = 1 - signA;
        for (int k = 0; k < 2; ++k) {
            if constexpr (A) {
                const Coefficients q = coefficients(r, k);
                float* at = y + r * kNativeRow + k * W;
                const F x = loadF(at);
                D u;
                if constexpr (Distort) {
                    // The sign step in double, the kept share in float.
                    u = ((wide(x) > 0.0) ? c[k].up : c[k].down) + wide(x * c[k].keep);
                } else {
                    u = wide(x);
                }
                s1[k] = narrow((u + q.fb * wide(s1[k] - s2[k])) * q.fw + wide(q.gg * s1[k]) + c[k].dw[signA]);
                s2[k] = q.gg * s2[k] + s1[k] * q.f + c[k].d[signA];
                storeF(at, s2[k]);
            }
            if constexpr (B) {
                const int rb = r - 1;
                const Coefficients q = coefficients(rb, k);
                const F a2 = loadF(y + rb * kNativeRow + k * W);
                const F d = c[k].d[signB];
                s3[k] =
                    narrow((q.fb * wide(s3[k] - s4[k]) + 0.5 * wide(a2)) * q.fw + wide(q.gg * s3[k]) + c[k].dw[signB]);
                s4[k] = q.gg * s4[k] + s3[k] * q.f + d;
                const F gain = loadF(fr.cg + (rb & fr.gainRows[k]) * kNativeRow + k * W);
                F o = s4[k] * gain + d;
                if constexpr (Looped) o *= gain;
                F left = o * c[k].gl + d, right = o * c[k].gr + d;
                if constexpr (Select) {
                    const I live = splatInt(fr.i0 + rb) < c[k].end;
                    left = live ? left : splat(-0.f);
                    right = live ? right : splat(-0.f);
                }
                storeF(fr.cl + rb * kNativeRow + k * W, left);
                storeF(fr.cr + rb * kNativeRow + k * W, right);
            }
        }
    };
    using Yes = std::true_type;
    using No = std::false_type;
    using Even = std::integral_constant<int, 0>;
    using Odd = std::integral_constant<int, 1>;
    step(Yes(), No(), Even(), fr.r0);
    int r = fr.r0 + 1;
    for (; r + 1 < fr.r1; r += 2) {
        step(Yes(), Yes(), Odd(), r);
        step(Yes(), Yes(), Even(), r + 1);
    }
    if (r < fr.r1) {
        step(Yes(), Yes(), Odd(), r);
        step(No(), Yes(), Even(), r + 1);
    } else {
        step(No(), Yes(), Odd(), r);
    }
    for (int k = 0; k < 2; ++k) {
        fr.s1[k] = s1[k], fr.s2[k] = s2[k], fr.s3[k] = s3[k], fr.s4[k] = s4[k];
        fr.d[k] = c[k].d[(fr.r1 - fr.r0) & 1];
    }
}

}  // namespace

void renderVoiceBatchAvx512(const VoiceBatch& batch, float* left, float* right, int count) {
    // Narrower batches run the AVX2 build's loops (their filter chains are
    // as many as these would have).
    if (batch.lanes >= 16)
        renderBatch(batch, left, right, count);
    else
        renderVoiceBatchAvx2(batch, left, right, count);
}
}  // namespace ivorel

#else

namespace ivorel {
// Built without AVX-512 support: never chosen (the dispatch asks the processor first).
void renderVoiceBatchAvx512(const VoiceBatch& batch, float* left, float* right, int count) {
    renderVoiceBatchSse2(batch, left, right, count);
}
}  // namespace ivorel

#endif
