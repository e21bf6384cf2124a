#pragma once
// Instruction-set parts of the voice loops (see VoiceKernelLoops.h) that
// several kernel files share: four lanes in SSE2 registers, and plain vector
// code of any width (one lane: the scalar loops of a single voice). Defined
// in an unnamed namespace, so each kernel file compiles its own copy with its
// own instruction set.
#include <cstdint>
#include <cstring>

#include "engine/VoiceKernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ivorel {
namespace {

// Vector types of N lanes (spelled out per width: GCC drops vector_size
// from a typedef whose size depends on a template parameter).
template <int N>
struct PortableVectors;
template <>
struct PortableVectors<1> {
    typedef float F __attribute__((vector_size(4)));
    typedef int32_t I __attribute__((vector_size(4)));
};
template <>
struct PortableVectors<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef int32_t I __attribute__((vector_size(16)));
};

// N lanes in plain vector code; every operation lane by lane.
template <int N>
struct PortableIsa {
    static constexpr int W = N;
    static constexpr int kAll = (1 << N) - 1;
    static constexpr bool kNativeFilter = false;
    typedef typename PortableVectors<N>::F F;
    typedef typename PortableVectors<N>::I I;

    static int movemask(I m) {
        int r = 0;
        for (int j = 0; j < W; ++j) r |= (m[j] < 0) << j;
        return r;
    }
    static I atLeastUnsigned(I a, I b) {
        I r;
        for (int j = 0; j < W; ++j) r[j] = static_cast<uint32_t>(a[j]) >= static_cast<uint32_t>(b[j]) ? -1 : 0;
        return r;
    }
    static I floorSmall(F x) {
        I r;
        for (int j = 0; j < W; ++j) r[j] = sampleIndex(x[j]);
        return r;
    }
    __attribute__((always_inline)) static I loadPairs(const int16_t* const* p, I n) {
        I r;
        for (int j = 0; j < W; ++j) std::memcpy(reinterpret_cast<char*>(&r) + 4 * j, p[j] + n[j], 4);
        return r;
    }
    static I loadPairsAt(const int16_t* const* p, const int32_t* idx) {
        I r;
        for (int j = 0; j < W; ++j) std::memcpy(reinterpret_cast<char*>(&r) + 4 * j, p[j] + idx[j], 4);
        return r;
    }
    static F lowHalf(I w) {
        F r;
        for (int j = 0; j < W; ++j) {
            int16_t s;
            std::memcpy(&s, reinterpret_cast<const char*>(&w) + 4 * j, 2);
            r[j] = s;
        }
        return r;
    }
    static F highHalf(I w) {
        F r;
        for (int j = 0; j < W; ++j) {
            int16_t s;
            std::memcpy(&s, reinterpret_cast<const char*>(&w) + 4 * j + 2, 2);
            r[j] = s;
        }
        return r;
    }
    static void transpose(F* r) {
        F t[W];
        for (int i = 0; i < W; ++i)
            for (int j = 0; j < W; ++j) t[j][i] = r[i][j];
        for (int i = 0; i < W; ++i) r[i] = t[i];
    }
};

// Four lanes: in SSE2 registers (VEX-encoded where the file is built for
// AVX), elsewhere in plain vector code.
#if defined(__SSE2__)
struct Lanes4Isa {
    static constexpr int W = 4;
    static constexpr int kAll = 0xf;
    static constexpr bool kNativeFilter = false;
    typedef float F __attribute__((vector_size(16)));
    typedef int32_t I __attribute__((vector_size(16)));

    static int movemask(I m) { return _mm_movemask_ps(reinterpret_cast<__m128>(m)); }
    // a >= b, both taken as unsigned: not (b > a) with the sign bits flipped.
    static I atLeastUnsigned(I a, I b) {
        const __m128i s = _mm_set1_epi32(INT32_MIN);
        const __m128i x = _mm_xor_si128(reinterpret_cast<__m128i>(a), s);
        const __m128i y = _mm_xor_si128(reinterpret_cast<__m128i>(b), s);
        return ~reinterpret_cast<I>(_mm_cmpgt_epi32(y, x));
    }
    // FloorToIndex for -32768 <= x <= 32767: x + 1.5 * 2^36 in double keeps
    // x rounded to 1/65536 in the low 32 bits of the pattern.
    static I floorSmall(F x) {
        const __m128 v = reinterpret_cast<__m128>(x);
        const __m128d bias = _mm_set1_pd(103079215104.0);
        const __m128d lo = _mm_add_pd(_mm_cvtps_pd(v), bias);
        const __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), bias);
        const __m128 even = _mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
        return reinterpret_cast<I>(_mm_srai_epi32(_mm_castps_si128(even), 16));
    }
    // The two neighbouring 16-bit samples at p[j] + idx[j], as one 32-bit
    // word per lane (the first sample in the low half).
    __attribute__((always_inline)) static I loadPairsAt(const int16_t* const* p, const int32_t* idx) {
        auto pair = [&](int j) {
            int32_t w;
            std::memcpy(&w, p[j] + idx[j], sizeof w);
            return _mm_cvtsi32_si128(w);
        };
        const __m128i a = _mm_unpacklo_epi32(pair(0), pair(1));
        const __m128i b = _mm_unpacklo_epi32(pair(2), pair(3));
        return reinterpret_cast<I>(_mm_unpacklo_epi64(a, b));
    }
    // The same for indices in a vector.
    __attribute__((always_inline)) static I loadPairs(const int16_t* const* p, I n) {
        alignas(16) int32_t idx[W];
        std::memcpy(idx, &n, sizeof idx);
        return loadPairsAt(p, idx);
    }
    static F lowHalf(I w) {
        const __m128i x = reinterpret_cast<__m128i>(w);
        return reinterpret_cast<F>(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(x, 16), 16)));
    }
    static F highHalf(I w) {
        return reinterpret_cast<F>(_mm_cvtepi32_ps(_mm_srai_epi32(reinterpret_cast<__m128i>(w), 16)));
    }
    static void transpose(F* r) {
        const __m128 m0 = reinterpret_cast<__m128>(r[0]), m1 = reinterpret_cast<__m128>(r[1]);
        const __m128 m2 = reinterpret_cast<__m128>(r[2]), m3 = reinterpret_cast<__m128>(r[3]);
        const __m128 t0 = _mm_unpacklo_ps(m0, m1), t1 = _mm_unpacklo_ps(m2, m3);
        const __m128 t2 = _mm_unpackhi_ps(m0, m1), t3 = _mm_unpackhi_ps(m2, m3);
        r[0] = reinterpret_cast<F>(_mm_movelh_ps(t0, t1));
        r[1] = reinterpret_cast<F>(_mm_movehl_ps(t1, t0));
        r[2] = reinterpret_cast<F>(_mm_movelh_ps(t2, t3));
        r[3] = reinterpret_cast<F>(_mm_movehl_ps(t3, t2));
    }
};
#else
using Lanes4Isa = PortableIsa<4>;
#endif

}  // namespace
}  // namespace ivorel
