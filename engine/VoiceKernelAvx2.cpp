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
    static constexpr bool kNativeFilter = true;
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
    // per lane (the first sample in the low half): eight loads, joined
    // pairwise so that no lane waits for the one before it.
    __attribute__((always_inline)) static I loadPairs(const int16_t* const* p, I n) {
        alignas(32) int32_t idx[W];
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx), reinterpret_cast<__m256i>(n));
        // Read the indices back from memory: one store and eight plain loads
        // cost less than eight extractions from the vector.
        asm("" : "+m"(idx));
        auto pair = [&](int j) {
            float w;
            std::memcpy(&w, p[j] + idx[j], sizeof w);
            return _mm_castps_si128(_mm_set_ss(w));
        };
        const __m128i a = _mm_unpacklo_epi32(pair(0), pair(1)), b = _mm_unpacklo_epi32(pair(2), pair(3));
        const __m128i c = _mm_unpacklo_epi32(pair(4), pair(5)), d = _mm_unpacklo_epi32(pair(6), pair(7));
        const __m128i lo = _mm_unpacklo_epi64(a, b), hi = _mm_unpacklo_epi64(c, d);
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
namespace {

inline __m256 m(F x) { return reinterpret_cast<__m256>(x); }
inline F f8(__m256 x) { return reinterpret_cast<F>(x); }
inline __m256d lo4(__m256 x) { return _mm256_cvtps_pd(_mm256_castps256_ps128(x)); }
inline __m256d hi4(__m256 x) { return _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)); }
inline __m256 join(__m256d lo, __m256d hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1);
}

// The offset of one group for one sign, as floats and as doubles.
struct alignas(32) Offset {
    __m256 f;
    __m256d lo, hi;
};

struct alignas(32) GroupConstants {
    __m256 gl, gr, keep;
    __m256d up[2], down[2];  // 0.1 * amount and -0.1 * amount, low and high lanes
    __m256i end;
    Offset d[2];             // the offset of even and odd rows after r0
    // Steady coefficients: cutoff, 1 - cutoff, cutoff in double, feedback.
    __m256 f, gg;
    __m256d fw[2], fb[2];
};

template <bool Looped, bool Distort, bool Select, bool Steady>
void filterRowsNative(FilterRows& fr) {
    GroupConstants c[2];
    for (int k = 0; k < 2; ++k) {
        const Lanes& L = fr.g[k];
        c[k].gl = m(L.gl), c[k].gr = m(L.gr), c[k].keep = m(L.keep);
        const D up = 0.1 * L.amount, down = -0.1 * L.amount;
        std::memcpy(&c[k].up[0], &up, sizeof up);
        std::memcpy(&c[k].down[0], &down, sizeof down);
        c[k].end = reinterpret_cast<__m256i>(L.end);
        const __m256 d = m(fr.d[k]);
        const __m256 nd = _mm256_xor_ps(d, _mm256_set1_ps(-0.f));
        c[k].d[0] = {d, lo4(d), hi4(d)};
        c[k].d[1] = {nd, lo4(nd), hi4(nd)};
        if constexpr (Steady) {
            c[k].f = _mm256_load_ps(fr.cf + k * W);
            c[k].gg = _mm256_sub_ps(_mm256_set1_ps(1.f), c[k].f);
            c[k].fw[0] = lo4(c[k].f), c[k].fw[1] = hi4(c[k].f);
            c[k].fb[0] = _mm256_load_pd(fr.cb + k * W), c[k].fb[1] = _mm256_load_pd(fr.cb + k * W + 4);
        }
    }
    __m256 s1[2], s2[2], s3[2], s4[2];
    for (int k = 0; k < 2; ++k) s1[k] = m(fr.s1[k]), s2[k] = m(fr.s2[k]), s3[k] = m(fr.s3[k]), s4[k] = m(fr.s4[k]);
    const __m256 one = _mm256_set1_ps(1.f);
    const __m256d half = _mm256_set1_pd(0.5);
    float* y = fr.y;
    const float* cf = fr.cf;
    const double* cb = fr.cb;
    const float* cg = fr.cg;
    // Values that are widened to double off the filter's recurrences go
    // through memory: the conversion from memory needs no shuffle, and the
    // shuffles (the extraction of a high half and the lane-crossing part of
    // a conversion from a register) are what limits this loop.
    alignas(32) float slot[2][8];
    auto widened = [&](__m256 v, int k, __m256d& lo, __m256d& hi) __attribute__((always_inline)) {
        _mm256_store_ps(slot[k], v);
        asm("" : "+m"(slot[k]));
        lo = _mm256_cvtps_pd(_mm_load_ps(slot[k]));
        hi = _mm256_cvtps_pd(_mm_load_ps(slot[k] + 4));
    };
    auto coefficients = [&](int r, int k, __m256& f, __m256& gg, __m256d& fblo, __m256d& fbhi, __m256d& fwlo,
                            __m256d& fwhi) __attribute__((always_inline)) {
        if constexpr (Steady) {
            f = c[k].f, gg = c[k].gg, fwlo = c[k].fw[0], fwhi = c[k].fw[1], fblo = c[k].fb[0], fbhi = c[k].fb[1];
        } else {
            const int coef = (r & fr.coefRows[k]) * kBatchVoices + k * W;
            f = _mm256_load_ps(cf + coef);
            fblo = _mm256_load_pd(cb + coef), fbhi = _mm256_load_pd(cb + coef + 4);
            gg = _mm256_sub_ps(one, f);
            fwlo = _mm256_cvtps_pd(_mm_load_ps(cf + coef)), fwhi = _mm256_cvtps_pd(_mm_load_ps(cf + coef + 4));
        }
    };

    // Lines 1 and 2 of row r. The row's input (sample plus offset) is read
    // from y, and line 2's output goes back into its place for the second
    // half of the filter.
    auto first = [&](int r, int k) __attribute__((always_inline)) {
        float* at = y + r * kBatchVoices + k * W;
        const Offset& d = c[k].d[(r - fr.r0) & 1];
        __m256d ulo, uhi;
        if constexpr (Distort) {
            const __m256 x = _mm256_load_ps(at);
            const __m256 pos = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ);
            __m256d klo, khi;
            widened(_mm256_mul_ps(x, c[k].keep), k, klo, khi);
            const __m256d plo = _mm256_castps_pd(_mm256_permutevar8x32_ps(pos, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)));
            const __m256d phi = _mm256_castps_pd(_mm256_permutevar8x32_ps(pos, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7)));
            ulo = _mm256_add_pd(_mm256_blendv_pd(c[k].down[0], c[k].up[0], plo), klo);
            uhi = _mm256_add_pd(_mm256_blendv_pd(c[k].down[1], c[k].up[1], phi), khi);
        } else {
            ulo = _mm256_cvtps_pd(_mm_load_ps(at)), uhi = _mm256_cvtps_pd(_mm_load_ps(at + 4));
        }
        __m256 f, gg;
        __m256d fblo, fbhi, fwlo, fwhi;
        coefficients(r, k, f, gg, fblo, fbhi, fwlo, fwhi);
        const __m256 t = _mm256_sub_ps(s1[k], s2[k]);
        __m256d hlo, hhi;
        widened(_mm256_mul_ps(gg, s1[k]), k, hlo, hhi);
        const __m256d vlo = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(ulo, _mm256_mul_pd(fblo, lo4(t))), fwlo), hlo), d.lo);
        const __m256d vhi = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(uhi, _mm256_mul_pd(fbhi, hi4(t))), fwhi), hhi), d.hi);
        s1[k] = join(vlo, vhi);
        s2[k] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(gg, s2[k]), _mm256_mul_ps(s1[k], f)), d.f);
        _mm256_store_ps(at, s2[k]);
    };
    // Lines 3 and 4 and the gains of row r, from line 2's output in y.
    auto second = [&](int r, int k) __attribute__((always_inline)) {
        const int at = r * kBatchVoices + k * W;
        const Offset& d = c[k].d[(r - fr.r0) & 1];
        __m256 f, gg;
        __m256d fblo, fbhi, fwlo, fwhi;
        coefficients(r, k, f, gg, fblo, fbhi, fwlo, fwhi);
        const __m256 t = _mm256_sub_ps(s3[k], s4[k]);
        __m256d hlo, hhi;
        widened(_mm256_mul_ps(gg, s3[k]), k, hlo, hhi);
        const __m256d plo = _mm256_cvtps_pd(_mm_load_ps(y + at)), phi = _mm256_cvtps_pd(_mm_load_ps(y + at + 4));
        const __m256d vlo = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(fblo, lo4(t)), _mm256_mul_pd(half, plo)), fwlo),
                          hlo),
            d.lo);
        const __m256d vhi = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(fbhi, hi4(t)), _mm256_mul_pd(half, phi)), fwhi),
                          hhi),
            d.hi);
        s3[k] = join(vlo, vhi);
        s4[k] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(gg, s4[k]), _mm256_mul_ps(s3[k], f)), d.f);
        const __m256 gain = _mm256_load_ps(cg + (r & fr.gainRows[k]) * kBatchVoices + k * W);
        __m256 o = _mm256_add_ps(_mm256_mul_ps(s4[k], gain), d.f);
        if constexpr (Looped) o = _mm256_mul_ps(o, gain);
        __m256 left = _mm256_add_ps(_mm256_mul_ps(o, c[k].gl), d.f);
        __m256 right = _mm256_add_ps(_mm256_mul_ps(o, c[k].gr), d.f);
        if constexpr (Select) {
            const __m256 live = _mm256_castsi256_ps(_mm256_cmpgt_epi32(c[k].end, _mm256_set1_epi32(fr.i0 + r)));
            left = _mm256_blendv_ps(_mm256_set1_ps(-0.f), left, live);
            right = _mm256_blendv_ps(_mm256_set1_ps(-0.f), right, live);
        }
        _mm256_store_ps(fr.cl + at, left);
        _mm256_store_ps(fr.cr + at, right);
    };
    first(fr.r0, 0);
    first(fr.r0, 1);
    for (int r = fr.r0 + 1; r < fr.r1; ++r) {
        first(r, 0);
        second(r - 1, 0);
        first(r, 1);
        second(r - 1, 1);
    }
    second(fr.r1 - 1, 0);
    second(fr.r1 - 1, 1);
    for (int k = 0; k < 2; ++k) {
        fr.s1[k] = f8(s1[k]), fr.s2[k] = f8(s2[k]), fr.s3[k] = f8(s3[k]), fr.s4[k] = f8(s4[k]);
        fr.d[k] = f8(c[k].d[(fr.r1 - fr.r0) & 1].f);
    }
}

}  // namespace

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
