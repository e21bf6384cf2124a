// The batched voice loops for processors with AVX2 and FMA: eight voices per
// vector, two vectors per batch, with a filter loop of their own written
// with intrinsics; and for small batches the same loops four lanes wide and
// one lane wide. Compiled with -mavx2 -mfma and without floating-point
// contraction, so every product and sum is rounded on its own exactly as in
// the SSE2 build.
#include "engine/VoiceKernel.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "engine/VoiceKernelIsa.h"

#include <cstring>
#include <type_traits>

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
    // The two neighbouring 16-bit samples at p[j] + idx[j], as one 32-bit
    // word per lane (the first sample in the low half): eight loads, joined
    // pairwise so that no lane waits for the one before it.
    __attribute__((always_inline)) static I loadPairsAt(const int16_t* const* p, const int32_t* idx) {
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
    // The same for indices in a vector.
    __attribute__((always_inline)) static I loadPairs(const int16_t* const* p, I n) {
        alignas(32) int32_t idx[W];
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx), reinterpret_cast<__m256i>(n));
        // Read the indices back from memory: one store and eight plain loads
        // cost less than eight extractions from the vector.
        asm("" : "+m"(idx));
        return loadPairsAt(p, idx);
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

// Filter coefficients of one row: cutoff, 1 - cutoff, feedback and cutoff
// in double (low and high lanes).
struct alignas(32) Coefficients {
    __m256 f, gg;
    __m256d fb[2], fw[2];
};

struct alignas(32) GroupConstants {
    __m256 gl, gr, keep;
    __m256d up[2], down[2];  // 0.1 * amount and -0.1 * amount, low and high lanes
    __m256i end;
    Offset d[2];          // the offset of even and odd rows after r0
    Coefficients steady;  // the coefficients of every row when they are steady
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
            Coefficients& q = c[k].steady;
            q.f = _mm256_load_ps(fr.cf + k * W);
            q.gg = _mm256_sub_ps(_mm256_set1_ps(1.f), q.f);
            q.fw[0] = lo4(q.f), q.fw[1] = hi4(q.f);
            q.fb[0] = _mm256_load_pd(fr.cb + k * W), q.fb[1] = _mm256_load_pd(fr.cb + k * W + 4);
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
    // through memory: a conversion from memory needs no shuffle, while the
    // extraction of a high half and the lane-crossing part of a conversion
    // from a register all queue for one shuffle unit.
    alignas(32) float slot[3][2][8];
    auto widened = [&](__m256 v, float* at, __m256d& lo, __m256d& hi) __attribute__((always_inline)) {
        _mm256_store_ps(at, v);
        asm("" : "+m"(*reinterpret_cast<float(*)[8]>(at)));
        lo = _mm256_cvtps_pd(_mm_load_ps(at));
        hi = _mm256_cvtps_pd(_mm_load_ps(at + 4));
    };
    // The coefficients of row r for group k: the steady ones, or those of
    // the row, made into `row`.
    auto coefficients = [&](int r, int k, Coefficients& row) __attribute__((always_inline))->const Coefficients& {
        if constexpr (Steady) {
            return c[k].steady;
        } else {
            const int coef = (r & fr.coefRows[k]) * kNativeRow + k * W;
            row.f = _mm256_load_ps(cf + coef);
            row.fb[0] = _mm256_load_pd(cb + coef), row.fb[1] = _mm256_load_pd(cb + coef + 4);
            row.gg = _mm256_sub_ps(one, row.f);
            row.fw[0] = _mm256_cvtps_pd(_mm_load_ps(cf + coef));
            row.fw[1] = _mm256_cvtps_pd(_mm_load_ps(cf + coef + 4));
            return row;
        }
    };

    // One step: with A, lines 1 and 2 of row r; with B, lines 3 and 4 and
    // the gains of row r - 1. The four recurrences (two groups, two halves)
    // advance statement by statement side by side, so that the processor
    // finds independent work next to every dependent operation. Row r of y
    // holds the row's input (sample plus offset); line 2's output goes back
    // into its place for the second half.
    // `odd` is the parity of r - r0, which picks the offset's sign.
    auto step = [&](auto a, auto b, auto odd, int r) __attribute__((always_inline)) {
        constexpr bool A = decltype(a)::value, B = decltype(b)::value;
        constexpr int signA = decltype(odd)::value, signB = 1 - signA;
        const int ra = r, rb = r - 1;
        Coefficients rowa[2], rowb[2];
        const Coefficients* qa[2];
        const Coefficients* qb[2];
        const Offset* da[2];
        const Offset* db[2];
        __m256 ta[2], tb[2];
        __m256d ua[2][2], pb[2][2], ha[2][2], hb[2][2], va[2][2], vb[2][2];
        for (int k = 0; k < 2; ++k) {
            if constexpr (A) qa[k] = &coefficients(ra, k, rowa[k]), da[k] = &c[k].d[signA];
            if constexpr (B) qb[k] = &coefficients(rb, k, rowb[k]), db[k] = &c[k].d[signB];
        }
        for (int k = 0; k < 2; ++k) {
            if constexpr (A) ta[k] = _mm256_sub_ps(s1[k], s2[k]);
            if constexpr (B) tb[k] = _mm256_sub_ps(s3[k], s4[k]);
        }
        for (int k = 0; k < 2; ++k) {
            if constexpr (A) widened(_mm256_mul_ps(qa[k]->gg, s1[k]), slot[0][k], ha[k][0], ha[k][1]);
            if constexpr (B) widened(_mm256_mul_ps(qb[k]->gg, s3[k]), slot[1][k], hb[k][0], hb[k][1]);
        }
        for (int k = 0; k < 2; ++k) {
            if constexpr (A) {
                const float* at = y + ra * kNativeRow + k * W;
                if constexpr (Distort) {
                    // (x > 0 ? 0.1 : -0.1) * amount is one of the two
                    // products in up and down; the kept share in float.
                    const __m256 x = _mm256_load_ps(at);
                    const __m256 pos = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ);
                    __m256d klo, khi;
                    widened(_mm256_mul_ps(x, c[k].keep), slot[2][k], klo, khi);
                    const __m256d plo =
                        _mm256_castps_pd(_mm256_permutevar8x32_ps(pos, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)));
                    const __m256d phi =
                        _mm256_castps_pd(_mm256_permutevar8x32_ps(pos, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7)));
                    ua[k][0] = _mm256_add_pd(_mm256_blendv_pd(c[k].down[0], c[k].up[0], plo), klo);
                    ua[k][1] = _mm256_add_pd(_mm256_blendv_pd(c[k].down[1], c[k].up[1], phi), khi);
                } else {
                    ua[k][0] = _mm256_cvtps_pd(_mm_load_ps(at)), ua[k][1] = _mm256_cvtps_pd(_mm_load_ps(at + 4));
                }
            }
            if constexpr (B) {
                const float* at = y + rb * kNativeRow + k * W;
                pb[k][0] = _mm256_cvtps_pd(_mm_load_ps(at)), pb[k][1] = _mm256_cvtps_pd(_mm_load_ps(at + 4));
            }
        }
        for (int k = 0; k < 2; ++k) {
            if constexpr (A) {
                va[k][0] = _mm256_mul_pd(qa[k]->fb[0], lo4(ta[k]));
                va[k][1] = _mm256_mul_pd(qa[k]->fb[1], hi4(ta[k]));
            }
            if constexpr (B) {
                vb[k][0] = _mm256_mul_pd(qb[k]->fb[0], lo4(tb[k]));
                vb[k][1] = _mm256_mul_pd(qb[k]->fb[1], hi4(tb[k]));
            }
        }
        for (int k = 0; k < 2; ++k)
            for (int h = 0; h < 2; ++h) {
                if constexpr (A) va[k][h] = _mm256_add_pd(ua[k][h], va[k][h]);
                if constexpr (B) vb[k][h] = _mm256_add_pd(vb[k][h], _mm256_mul_pd(half, pb[k][h]));
            }
        for (int k = 0; k < 2; ++k)
            for (int h = 0; h < 2; ++h) {
                if constexpr (A) va[k][h] = _mm256_mul_pd(va[k][h], qa[k]->fw[h]);
                if constexpr (B) vb[k][h] = _mm256_mul_pd(vb[k][h], qb[k]->fw[h]);
            }
        for (int k = 0; k < 2; ++k)
            for (int h = 0; h < 2; ++h) {
                if constexpr (A) va[k][h] = _mm256_add_pd(va[k][h], ha[k][h]);
                if constexpr (B) vb[k][h] = _mm256_add_pd(vb[k][h], hb[k][h]);
            }
        for (int k = 0; k < 2; ++k)
            for (int h = 0; h < 2; ++h) {
                if constexpr (A) va[k][h] = _mm256_add_pd(va[k][h], h ? da[k]->hi : da[k]->lo);
                if constexpr (B) vb[k][h] = _mm256_add_pd(vb[k][h], h ? db[k]->hi : db[k]->lo);
            }
        for (int k = 0; k < 2; ++k) {
            if constexpr (A) s1[k] = join(va[k][0], va[k][1]);
            if constexpr (B) s3[k] = join(vb[k][0], vb[k][1]);
        }
        for (int k = 0; k < 2; ++k) {
            if constexpr (A) {
                s2[k] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(qa[k]->gg, s2[k]), _mm256_mul_ps(s1[k], qa[k]->f)),
                                      da[k]->f);
                _mm256_store_ps(y + ra * kNativeRow + k * W, s2[k]);
            }
            if constexpr (B)
                s4[k] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(qb[k]->gg, s4[k]), _mm256_mul_ps(s3[k], qb[k]->f)),
                                      db[k]->f);
        }
        if constexpr (B) {
            for (int k = 0; k < 2; ++k) {
                const int at = rb * kNativeRow + k * W;
                const __m256 df = db[k]->f;
                const __m256 gain = _mm256_load_ps(cg + (rb & fr.gainRows[k]) * kNativeRow + k * W);
                __m256 o = _mm256_add_ps(_mm256_mul_ps(s4[k], gain), df);
                if constexpr (Looped) o = _mm256_mul_ps(o, gain);
                __m256 left = _mm256_add_ps(_mm256_mul_ps(o, c[k].gl), df);
                __m256 right = _mm256_add_ps(_mm256_mul_ps(o, c[k].gr), df);
                if constexpr (Select) {
                    const __m256 live =
                        _mm256_castsi256_ps(_mm256_cmpgt_epi32(c[k].end, _mm256_set1_epi32(fr.i0 + rb)));
                    left = _mm256_blendv_ps(_mm256_set1_ps(-0.f), left, live);
                    right = _mm256_blendv_ps(_mm256_set1_ps(-0.f), right, live);
                }
                _mm256_store_ps(fr.cl + at, left);
                _mm256_store_ps(fr.cr + at, right);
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
        fr.s1[k] = f8(s1[k]), fr.s2[k] = f8(s2[k]), fr.s3[k] = f8(s3[k]), fr.s4[k] = f8(s4[k]);
        fr.d[k] = f8(c[k].d[(fr.r1 - fr.r0) & 1].f);
    }
}

namespace lanes4 {
using Isa = Lanes4Isa;
}  // namespace lanes4
namespace lanes1 {
using Isa = PortableIsa<1>;
}  // namespace lanes1

}  // namespace
}  // namespace ivorel

#define IVOREL_LOOPS_NAMESPACE lanes4
#include "engine/VoiceKernelLoops.h"
#undef IVOREL_LOOPS_NAMESPACE
#define IVOREL_LOOPS_NAMESPACE lanes1
#include "engine/VoiceKernelLoops.h"
#undef IVOREL_LOOPS_NAMESPACE

namespace ivorel {
void renderVoiceBatchAvx2(const VoiceBatch& batch, float* left, float* right, int count) {
    if (batch.lanes == 1 && batch.n <= batchCapacity(1))
        lanes1::renderBatch(batch, left, right, count);
    else if (batch.lanes == 4)
        lanes4::renderBatch(batch, left, right, count);
    else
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
