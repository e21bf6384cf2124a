// The batched voice loops for processors with AVX2 and FMA: eight voices per
// vector, two vectors per batch. Compiled with -mavx2 -mfma and without
// floating-point contraction, so every product and sum is rounded on its own
// exactly as in the SSE2 build.
#include "engine/VoiceKernel.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

namespace ivorel {
namespace {

struct Isa {
    static constexpr int W = 8;
    static constexpr int kAll = 0xff;
    typedef float F __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(32)));

    static int movemask(I m) { return _mm256_movemask_ps(reinterpret_cast<__m256>(m)); }
    // a >= b, both taken as unsigned.
    static I atLeastUnsigned(I a, I b) {
        const __m256i x = reinterpret_cast<__m256i>(a);
        return reinterpret_cast<I>(_mm256_cmpeq_epi32(_mm256_max_epu32(x, reinterpret_cast<__m256i>(b)), x));
    }
    // FloorToIndex for -32768 <= x <= 32767: x + 1.5 * 2^36 in double keeps
    // x rounded to 1/65536 in the low 32 bits of the pattern.
    static I floorSmall(F x) {
        const __m256 v = reinterpret_cast<__m256>(x);
        const __m256d bias = _mm256_set1_pd(103079215104.0);
        const __m256d lo = _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), bias);
        const __m256d hi = _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)), bias);
        // Low halves of the eight doubles, in lane order.
        const __m256 even = _mm256_shuffle_ps(_mm256_castpd_ps(lo), _mm256_castpd_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
        const __m256i ordered = _mm256_permute4x64_epi64(_mm256_castps_si256(even), _MM_SHUFFLE(3, 1, 2, 0));
        return reinterpret_cast<I>(_mm256_srai_epi32(ordered, 16));
    }
    // The two neighbouring 16-bit samples at p[j] + n[j], as one 32-bit word
    // per lane (the first sample in the low half).
    static I loadPairs(const int16_t* const* p, I n) {
        alignas(32) int32_t idx[W];
        std::memcpy(idx, &n, sizeof idx);
        auto pair = [&](int j) {
            int32_t w;
            std::memcpy(&w, p[j] + idx[j], sizeof w);
            return w;
        };
        __m128i lo = _mm_cvtsi32_si128(pair(0));
        lo = _mm_insert_epi32(lo, pair(1), 1);
        lo = _mm_insert_epi32(lo, pair(2), 2);
        lo = _mm_insert_epi32(lo, pair(3), 3);
        __m128i hi = _mm_cvtsi32_si128(pair(4));
        hi = _mm_insert_epi32(hi, pair(5), 1);
        hi = _mm_insert_epi32(hi, pair(6), 2);
        hi = _mm_insert_epi32(hi, pair(7), 3);
        return reinterpret_cast<I>(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
    }
    static F lowHalf(I w) {
        const __m256i x = reinterpret_cast<__m256i>(w);
        return reinterpret_cast<F>(_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16)));
    }
    static F highHalf(I w) {
        return reinterpret_cast<F>(_mm256_cvtepi32_ps(_mm256_srai_epi32(reinterpret_cast<__m256i>(w), 16)));
    }
    static void transpose(F* r) {
        __m256 m[8];
        for (int i = 0; i < 8; ++i) m[i] = reinterpret_cast<__m256>(r[i]);
        const __m256 t0 = _mm256_unpacklo_ps(m[0], m[1]), t1 = _mm256_unpackhi_ps(m[0], m[1]);
        const __m256 t2 = _mm256_unpacklo_ps(m[2], m[3]), t3 = _mm256_unpackhi_ps(m[2], m[3]);
        const __m256 t4 = _mm256_unpacklo_ps(m[4], m[5]), t5 = _mm256_unpackhi_ps(m[4], m[5]);
        const __m256 t6 = _mm256_unpacklo_ps(m[6], m[7]), t7 = _mm256_unpackhi_ps(m[6], m[7]);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        r[0] = reinterpret_cast<F>(_mm256_permute2f128_ps(u0, u4, 0x20));
        r[1] = reinterpret_cast<F>(_mm256_permute2f128_ps(u1, u5, 0x20));
        r[2] = reinterpret_cast<F>(_mm256_permute2f128_ps(u2, u6, 0x20));
        r[3] = reinterpret_cast<F>(_mm256_permute2f128_ps(u3, u7, 0x20));
        r[4] = reinterpret_cast<F>(_mm256_permute2f128_ps(u0, u4, 0x31));
        r[5] = reinterpret_cast<F>(_mm256_permute2f128_ps(u1, u5, 0x31));
        r[6] = reinterpret_cast<F>(_mm256_permute2f128_ps(u2, u6, 0x31));
        r[7] = reinterpret_cast<F>(_mm256_permute2f128_ps(u3, u7, 0x31));
    }
};

}  // namespace
}  // namespace ivorel

#include "engine/VoiceKernelLoops.h"

namespace ivorel {
void renderVoiceBatchAvx2(const VoiceBatch& batch, float* left, float* right, int count) {
    renderBatch(batch, left, right, count);
}
}  // namespace ivorel

#else

namespace ivorel {
// Built without AVX2 support: never chosen (the dispatch asks the processor first).
void renderVoiceBatchAvx2(const VoiceBatch& batch, float* left, float* right, int count) {
    renderVoiceBatchSse2(batch, left, right, count);
}
}  // namespace ivorel

#endif
