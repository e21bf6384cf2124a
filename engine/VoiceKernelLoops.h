// The batched voice loops, written once for a vector width. Included only by
// the kernel files, each of which first defines `Isa` (vector types and the
// few operations that need the instruction set) in an unnamed namespace, so
// every inclusion is a separate copy compiled for its own instruction set.
// A file may include the loops more than once, for several widths: each
// further copy goes into the namespace named by IVOREL_LOOPS_NAMESPACE
// (inside the unnamed one), where its own `Isa` has been defined first.
//
// Per block of up to 64 samples, in two passes:
//   1. positions, the two neighbouring samples (one 32-bit load per lane,
//      or, where the instruction set has them, window reads: see
//      readWindows), the interpolation and the denormal offset, for every
//      lane, into a small buffer;
//   2. cutoff and gain smoothing (a settled value is written once), then
//      distortion, voice filter and channel gains, with the vector groups
//      interleaved so that their filter chains overlap; then the mix into
//      the output in voice order through transposes. An instruction set may
//      bring its own filter loop for two groups (Isa::kNativeFilter).
// Every operation is the one the voice would see rendered on its own, in the
// same order and precision, so the output is bit-identical to that.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/VoiceKernel.h"

// The double vectors below are wider than the SSE2 build's registers; every
// function that takes or returns one is internal to this file, so the calling
// convention GCC warns about never meets other code.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ivorel {
namespace {
#ifdef IVOREL_LOOPS_NAMESPACE
namespace IVOREL_LOOPS_NAMESPACE {
#endif

using F = Isa::F;                                              // W floats
using I = Isa::I;                                              // W signed 32-bit integers
typedef double D __attribute__((vector_size(2 * sizeof(F))));  // W doubles
constexpr int W = Isa::W;
constexpr int kGroups = batchCapacity(W) / W;
constexpr int kBlock = 64;
constexpr float kSampleScale = 1.f / 524288.f;  // 2^-19: full scale 0.0625
constexpr float kTruncLimit = 1073741824.f;     // 2^30: positions below it truncate to FloorToIndex

// Two zero samples: what lanes without a voice read.
const int16_t kSilentPair[2] = {0, 0};

// x in every lane (x - 0 is x for every x, -0 included).
inline F splat(float x) { return x - F{}; }
inline I splatInt(int32_t x) { return x + I{}; }
inline F loadF(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeF(float* p, F v) { std::memcpy(p, &v, sizeof v); }
inline D splatD(double x) { return x - D{}; }
inline D wide(F x) { return __builtin_convertvector(x, D); }
inline F narrow(D x) { return __builtin_convertvector(x, F); }
inline D loadD(const double* p) {
    D v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeD(double* p, D v) { std::memcpy(p, &v, sizeof v); }

// The filter pass works on parts of a group: four lanes (in vectors of four
// floats and four doubles, whose conversions need no lane crossing; a wider
// group's parts give recurrences that run side by side), or for one lane
// plain float and double (GCC moves one-lane vectors through general
// registers, which lengthens the recurrence). The same operations either way.
typedef float F4 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));
typedef int32_t I4 __attribute__((vector_size(16)));
constexpr int kPartLanes = W == 1 ? 1 : 4;
constexpr int kParts = W / kPartLanes;
using FT = std::conditional_t<W == 1, float, F4>;
using DT = std::conditional_t<W == 1, double, D4>;
using IT = std::conditional_t<W == 1, int32_t, I4>;
// Part h of a group's vector, and back.
template <class T, class V>
inline T partOf(const V& v, int h) {
    T t;
    std::memcpy(&t, reinterpret_cast<const char*>(&v) + h * sizeof(T), sizeof t);
    return t;
}
template <class T, class V>
inline void setPart(V& v, int h, T t) {
    std::memcpy(reinterpret_cast<char*>(&v) + h * sizeof(T), &t, sizeof t);
}
template <class T, class E>
inline T loadPart(const E* p) {
    T t;
    std::memcpy(&t, p, sizeof t);
    return t;
}
inline void storePart(float* p, FT v) { std::memcpy(p, &v, sizeof v); }
inline double widePart(float x) { return x; }
inline float narrowPart(double x) { return static_cast<float>(x); }
inline D4 widePart(F4 x) { return __builtin_convertvector(x, D4); }
inline F4 narrowPart(D4 x) { return __builtin_convertvector(x, F4); }

struct Lanes {
    F s1, s2, s3, s4, sg, sc;
    D k01, a01, q83;  // 0.01 * k, 0.01 * a, 0.83 * q in double precision
    F gl, gr, keep, inc, d;
    F off;          // a loop inside the sample: position offset kept from the wrap (0 otherwise)
    bool exact[W];  // wraps keep the fraction of the position (a loop inside the sample)
    D amount;
    I fc, pl, ls, end;
    I live;  // -1 in lanes with a voice, 0 in the others
    const int16_t* smp[W];
    int nextEnd;  // the first one-shot end still to come in this group (INT_MAX: none)
};

// The filter pass of two groups over rows r0 .. r1-1 of a block, written
// for one instruction set (only where Isa::kNativeFilter says it exists).
struct FilterRows {
    float* y;  // pass 1's output; the loop may reuse a row once it has read it
    const float* cf;
    const double* cb;
    const float* cg;
    float* cl;
    float* cr;
    int r0, r1;                    // rows of the block (sample - block start)
    int i0;                        // the sample of row 0
    Lanes* g;                      // the two groups
    int coefRows[2], gainRows[2];  // row masks (see smoothBlocks)
    F s1[2], s2[2], s3[2], s4[2], d[2];
};
// Steady: both groups' coefficients are the same on every row.
template <bool Looped, bool Distort, bool Select, bool Steady>
void filterRowsNative(FilterRows& rows);
// Floats per row of the block buffers the native filter loop reads: one
// sample of both groups.
constexpr int kNativeRow = 2 * W;

// Whether the instruction set reads the samples of steady blocks through
// windows (Isa::kWindowReads and Isa::windowPairs, see readWindows).
template <class S, class = void>
struct WindowReads : std::false_type {};
template <class S>
struct WindowReads<S, std::void_t<decltype(S::kWindowReads)>> : std::bool_constant<S::kWindowReads> {};

template <bool Looped, int NG>
struct Kernel {
    // Floats per row of the block buffers: one sample of every lane.
    static constexpr int kRow = NG * W;
    const VoiceBatch& b;
    int count;
    Lanes g[NG];
    F blockSc[NG], blockSg[NG];      // the smoothing values at the start of the block
    int coefRows[NG], gainRows[NG];  // row masks of the block's coefficients and gains (see smoothBlocks)

    Kernel(const VoiceBatch& batch, int n) : b(batch), count(n) {
        for (int k = 0; k < NG; ++k) {
            Lanes& L = g[k];
            L.s1 = L.s2 = L.s3 = L.s4 = L.sg = L.sc = splat(0.f);
            L.k01 = L.a01 = L.q83 = L.amount = splatD(0.0);
            L.gl = L.gr = L.keep = L.d = splat(0.f);
            // Lanes without a voice: position 0 of a silent pair on every
            // sample (valid, never wrapping, never ending the fast paths).
            L.inc = splat(0.f);
            L.live = splatInt(0);
            L.fc = splatInt(1024);
            L.pl = splatInt(-1);
            L.ls = splatInt(0);
            L.off = splat(0.f);
            L.end = splatInt(0);
            L.nextEnd = INT_MAX;
            for (int j = 0; j < W; ++j) {
                L.smp[j] = kSilentPair;
                const int v = k * W + j;
                if (v >= b.n) continue;
                const Voice& vc = *b.jobs[v]->voice;
                const VoiceRun& r = b.jobs[v]->run;
                L.s1[j] = vc.s1, L.s2[j] = vc.s2, L.s3[j] = vc.s3, L.s4[j] = vc.s4;
                L.sg[j] = vc.smoothedGain;
                L.sc[j] = vc.smoothedCutoff;
                L.k01[j] = 0.01 * r.k;
                L.a01[j] = 0.01 * r.a;
                L.q83[j] = 0.83 * r.q;
                L.gl[j] = r.gainLeft, L.gr[j] = r.gainRight;
                L.amount[j] = r.dist.amount;
                L.keep[j] = 1.f - r.dist.mix;
                L.inc[j] = r.inc;
                L.d[j] = b.dStart[v];
                L.fc[j] = static_cast<int32_t>(vc.frameCounter);
                L.pl[j] = static_cast<int32_t>(r.playLength);
                L.ls[j] = static_cast<int32_t>(r.loopStart);
                L.off[j] = vc.loopOffset;
                L.exact[j] = r.exactWrap;
                L.end[j] = b.frames[v];
                L.smp[j] = r.s;
                L.live[j] = -1;
                if (!Looped && b.frames[v] < count) L.nextEnd = std::min(L.nextEnd, b.frames[v]);
            }
        }
    }

    uint32_t counter(const Lanes& L, int j) const { return static_cast<uint32_t>(L.fc[j]); }

    // Play positions of sample i: (counter + i) * inc in single precision,
    // plus the offset a loop inside the sample keeps from its wraps (adding
    // the 0 of every other lane changes no position).
    F position(const Lanes& L, int i) const {
        F x = __builtin_convertvector(L.fc + i, F) * L.inc;
        if constexpr (Looped) x += L.off;
        return x;
    }

    // Writes lane j of group k back into its voice. A one-shot that ended
    // keeps its state as it stood before its last sample, with the cutoff
    // smoothing (which comes before the end test) advanced by that sample.
    void writeBack(int k, int j, bool ended) const {
        const Lanes& L = g[k];
        Voice& v = *b.jobs[k * W + j]->voice;
        v.s1 = L.s1[j], v.s2 = L.s2[j], v.s3 = L.s3[j], v.s4 = L.s4[j];
        v.smoothedGain = L.sg[j];
        v.smoothedCutoff = ended ? static_cast<float>(0.99 * L.sc[j] + L.k01[j]) : L.sc[j];
        v.frameCounter = counter(L, j) + static_cast<uint32_t>(count);
        v.lastIncrement = L.inc[j];
        v.loopOffset = L.off[j];
    }

    // Sample indices of one sample for all lanes where some position lies
    // outside [128, 2^30): FloorToIndex through the biased double where it is
    // small, the truncation where the float has no fraction bits below
    // 1/65536 (up to 2^30, well below where FloorToIndex saturates), and the
    // scalar form for the rest (huge positions, counters beyond 2^31).
    I generalIndex(Lanes& L, F& x, int i) const {
        // A counter sum beyond 2^31 reads as negative in its lane; the offset
        // of a loop inside the sample could move such a position back into
        // range, so those lanes always take the scalar form.
        const I wrapped = (L.fc + i) < splatInt(0);
        const I small = (x >= 0.f) & (x <= 32767.f) & ~wrapped;
        const I large = (x >= 32768.f) & (x < kTruncLimit) & ~wrapped;
        I n = small ? Isa::floorSmall(x) : __builtin_convertvector(x, I);
        const int odd = Isa::movemask(~(small | large));
        if (odd) {
            for (int j = 0; j < W; ++j) {
                if (!(odd >> j & 1)) continue;
                x[j] = static_cast<float>(counter(L, j) + static_cast<uint32_t>(i)) * L.inc[j];
                if constexpr (Looped) x[j] += L.off[j];
                n[j] = sampleIndex(x[j]);
            }
        }
        return n;
    }

    // Pass 1 for group k over samples b0 .. b1-1: interpolated samples plus
    // the denormal offset of their sample (which flips after every sample,
    // from L.d at b0) into y[(i - b0) * kRow + k * W + lane].
    void readBlock(int k, int b0, int b1, float* y) {
        Lanes& L = g[k];
        // Positions only grow until a loop wraps: when the first and the last
        // of the block are in the truncation range, so is every one between.
        bool fast, steady;
        {
            const F first = position(L, b0);
            const F last = position(L, b1 - 1);
            fast = Isa::movemask(
                       ((first >= 128.f) & (last < kTruncLimit) & (last >= first) & ((L.fc + b0) >= splatInt(0))) |
                       ~L.live) == Isa::kAll;
            // Steady: every voice sounds to the end of the block, and no loop
            // reaches its end within it.
            steady = fast && Isa::movemask((splatInt(b1 - 1) < L.end) | ~L.live) == Isa::kAll;
            if (Looped && steady)
                steady = Isa::movemask(Isa::atLeastUnsigned(__builtin_convertvector(last, I), L.pl)) == 0;
        }
        {
            // Ask for the samples of the next block ahead of time: with many
            // voices each reads its own stretch of memory.
            const F ahead = position(L, b1 + kBlock / 2);
            I n = __builtin_convertvector(ahead, I);
            n = ((n >= 0) & (n < L.pl)) ? n : I{};
            for (int j = 0; j < W; ++j) __builtin_prefetch(L.smp[j] + n[j]);
        }
        const F scale = splat(kSampleScale);
        const F d = L.d, nd = -L.d;
        auto interpolate = [&](int i, I n, F frac) __attribute__((always_inline)) {
            const I w = Isa::loadPairs(L.smp, n);
            const F y0 = Isa::lowHalf(w) * scale;
            const F y1 = Isa::highHalf(w) * scale;
            storeF(y + (i - b0) * kRow + k * W, (y0 + (y1 - y0) * frac) + (((i - b0) & 1) ? nd : d));
        };
        if (steady) {
            int rest = b0;  // the first row still to read
            if constexpr (WindowReads<Isa>::value) rest = readWindows(L, k, b0, b1, y);
            // First every position (the indices into idx, the fractions
            // into y), then the reads: each read then starts from indices
            // stored long before instead of waiting for its own position.
            alignas(64) int32_t idx[kBlock * W];
            for (int i = rest; i < b1; ++i) {
                const F x = position(L, i);
                const I n = __builtin_convertvector(x, I);
                std::memcpy(idx + (i - b0) * W, &n, sizeof n);
                storeF(y + (i - b0) * kRow + k * W, x - __builtin_convertvector(n, F));
            }
            // The lanes' sample pointers in locals, so that they can stay in registers.
            const int16_t* smp[W];
            for (int j = 0; j < W; ++j) smp[j] = L.smp[j];
            for (int i = rest; i < b1; ++i) {
                float* at = y + (i - b0) * kRow + k * W;
                const I w = Isa::loadPairsAt(smp, idx + (i - b0) * W);
                const F y0 = Isa::lowHalf(w) * scale;
                const F y1 = Isa::highHalf(w) * scale;
                storeF(at, (y0 + (y1 - y0) * loadF(at)) + (((i - b0) & 1) ? nd : d));
            }
            return;
        }
        for (int i = b0; i < b1; ++i) {
            // x = (counter + i) * inc in single precision. The counter is
            // unsigned; as a signed lane it converts alike while the sum stays
            // below 2^31, and a larger sum gives a negative x, which sends the
            // lane to the scalar form.
            F x = position(L, i);
            I n = fast ? __builtin_convertvector(x, I) : generalIndex(L, x, i);
            if constexpr (Looped) {
                const int wrap = Isa::movemask(Isa::atLeastUnsigned(n, L.pl));
                if (wrap) {
                    // Wrap to the loop's start (0 for a whole-sample loop):
                    // drop the fraction and move the counter so that
                    // (counter + i) * inc continues from there.
                    for (int j = 0; j < W; ++j) {
                        if (!(wrap >> j & 1)) continue;
                        const uint32_t pl = static_cast<uint32_t>(L.pl[j]);
                        const uint32_t ls = static_cast<uint32_t>(L.ls[j]);
                        const uint32_t length = pl - ls;
                        uint32_t m = static_cast<uint32_t>(n[j]) - pl;
                        if (m >= length) m %= length;
                        m += ls;
                        if (L.exact[j]) {
                            // A loop inside the sample keeps the fraction: the
                            // position goes on from m plus it, and the offset
                            // carries what the whole-numbered counter cannot.
                            const float xe = static_cast<float>(m) + (x[j] - static_cast<float>(n[j]));
                            const uint32_t c = toFrameCounter(xe / L.inc[j] - static_cast<float>(i));
                            L.fc[j] = static_cast<int32_t>(c);
                            L.off[j] = xe - static_cast<float>(c + static_cast<uint32_t>(i)) * L.inc[j];
                            x[j] = xe;
                            n[j] = std::min(sampleIndex(xe), static_cast<int32_t>(pl));
                            continue;
                        }
                        const float xm = static_cast<float>(m);
                        L.fc[j] = static_cast<int32_t>(toFrameCounter(xm / L.inc[j] - static_cast<float>(i)));
                        x[j] = xm;
                        n[j] = static_cast<int32_t>(m);
                    }
                    fast = false;  // positions start again near 0
                }
            }
            const F frac = x - __builtin_convertvector(n, F);
            // Lanes past their end (and lanes without a voice) read index 0.
            n &= splatInt(i) < L.end;
            interpolate(i, n, frac);
        }
    }

    // Pass 1 of a steady block (see readBlock) for group k, W rows at a
    // time from b0: each lane's W positions side by side, their samples from
    // the 2W + 1 samples at the first position's index with Isa::windowPairs
    // where every index lies within 2W of the first and the window ends
    // before playLength (else, and in lanes without a voice, one read per
    // sample), then a transpose into rows. Positions only grow in a steady
    // block, so the first index is the smallest. Returns the first row left
    // for the row-wise loop (fewer than W before b1).
    template <class S = Isa>
    int readWindows(Lanes& L, int k, int b0, int b1, float* y) const {
        const F scale = splat(kSampleScale);
        I step, oddRow;
        for (int t = 0; t < W; ++t) step[t] = t, oddRow[t] = -(t & 1);
        int i = b0;
        for (; i + W <= b1; i += W) {
            F rows[W];
            for (int j = 0; j < W; ++j) {
                // x = (counter + i + t) * inc for t = 0 .. W-1, as position() has it.
                F x = __builtin_convertvector(splatInt(L.fc[j]) + (i + step), F) * splat(L.inc[j]);
                if constexpr (Looped) x += splat(L.off[j]);
                const I n = __builtin_convertvector(x, I);
                const F frac = x - __builtin_convertvector(n, F);
                const int32_t base = n[0];
                const int16_t* s = L.smp[j];
                I w;
                if (L.live[j] && n[W - 1] - base < 2 * W &&
                    static_cast<uint64_t>(base) + 2 * W < static_cast<uint64_t>(static_cast<uint32_t>(L.pl[j]))) {
                    w = S::windowPairs(s + base, n - base);
                } else {
                    int32_t words[W];
                    for (int t = 0; t < W; ++t) std::memcpy(&words[t], s + n[t], sizeof words[t]);
                    std::memcpy(&w, words, sizeof w);
                }
                const F y0 = Isa::lowHalf(w) * scale;
                const F y1 = Isa::highHalf(w) * scale;
                // i - b0 is a multiple of W: the offset is +d on even rows.
                const F d = splat(L.d[j]);
                rows[j] = (y0 + (y1 - y0) * frac) + (oddRow ? -d : d);
            }
            Isa::transpose(rows);  // rows[t]: every lane at sample i + t
            for (int t = 0; t < W; ++t) storeF(y + (i - b0 + t) * kRow + k * W, rows[t]);
        }
        return i;
    }

    // One-shots of group k whose sample is used up at sample i: their state
    // goes back to the voice before sample i is rendered.
    void endLanes(int k, int i) {
        Lanes& L = g[k];
        int next = INT_MAX;
        for (int j = 0; j < W; ++j) {
            if (L.end[j] == i && k * W + j < b.n) writeBack(k, j, true);
            if (L.end[j] > i && L.end[j] < count) next = std::min(next, static_cast<int>(L.end[j]));
        }
        L.nextEnd = next;
    }

    // endLanes from inside the filter pass of the block starting at b0, with
    // the filter memories as they stand before sample i. The voices get the
    // smoothing values of sample i - 1 (or, at the block start, as they were).
    void endLanesInBlock(int k, int i, int b0, const float* cf, const float* cg, F s1, F s2, F s3, F s4) {
        Lanes& L = g[k];
        const F sc = L.sc, sg = L.sg;
        if (i > b0) {
            L.sc = loadF(cf + ((i - 1 - b0) & coefRows[k]) * kRow + k * W);
            L.sg = loadF(cg + ((i - 1 - b0) & gainRows[k]) * kRow + k * W);
        } else {
            L.sc = blockSc[k], L.sg = blockSg[k];
        }
        L.s1 = s1, L.s2 = s2, L.s3 = s3, L.s4 = s4;
        endLanes(k, i);
        L.sc = sc, L.sg = sg;
    }

    // Pass 2a over samples b0 .. b1-1 for all groups side by side: the cutoff
    // and gain smoothing, which do not depend on the filter, and the filter
    // coefficients, into cf (coefficient), cb (feedback) and cg (gain). Both
    // smoothing steps run in double precision and are rounded to float when
    // stored; the feedback stays in double. A smoothed value that has
    // settled (the cutoff on a value its step returns unchanged, the gain on
    // a pair of values the alternating offset steps between) stays there:
    // such a group writes its first row (the cutoff) or its first two rows
    // (the gain) only, and coefRows / gainRows tell the filter which row
    // holds sample b0 + r: row r & mask.
    void smoothBlocks(int b0, int b1, float* cf, double* cb, float* cg) {
        const D c99 = splatD(0.99);
        auto same = [](F a, F b) { return Isa::movemask((I)a == (I)b) == Isa::kAll; };  // bit for bit
        F sc[NG], sg[NG], d[NG];
        bool scMoves[NG], sgMoves[NG];
        for (int k = 0; k < NG; ++k) {
            Lanes& L = g[k];
            sc[k] = L.sc, sg[k] = L.sg, d[k] = L.d;
            scMoves[k] = !same(narrow(c99 * wide(sc[k]) + L.k01), sc[k]);
            coefRows[k] = scMoves[k] ? -1 : 0;
            if (!scMoves[k]) {
                const F gg = 1.f - sc[k];
                storeF(cf + k * W, sc[k]);
                storeD(cb + k * W, L.q83 * wide(1.f + 1.f / gg));
            }
            const F next = narrow(c99 * wide(sg[k]) + L.a01 + wide(d[k]));
            sgMoves[k] = !same(narrow(c99 * wide(next) + L.a01 + wide(-d[k])), sg[k]);
            gainRows[k] = sgMoves[k] ? -1 : 1;
            if (!sgMoves[k]) {
                storeF(cg + k * W, next);
                storeF(cg + kRow + k * W, sg[k]);
                if ((b1 - b0) & 1) sg[k] = next;
            }
        }
        bool moves = false;
        for (int k = 0; k < NG; ++k) moves |= scMoves[k] || sgMoves[k];
        // The offset in double for even and odd samples of the block.
        D dw[NG][2];
        for (int k = 0; k < NG; ++k) dw[k][0] = wide(d[k]), dw[k][1] = wide(-d[k]);
        for (int i = b0; i < b1 && moves; ++i) {
            for (int k = 0; k < NG; ++k) {
                const Lanes& L = g[k];
                const int at = (i - b0) * kRow + k * W;
                if (scMoves[k]) {
                    sc[k] = narrow(c99 * wide(sc[k]) + L.k01);
                    const F gg = 1.f - sc[k];
                    storeF(cf + at, sc[k]);
                    storeD(cb + at, L.q83 * wide(1.f + 1.f / gg));
                }
                if (sgMoves[k]) {
                    sg[k] = narrow(c99 * wide(sg[k]) + L.a01 + dw[k][(i - b0) & 1]);
                    storeF(cg + at, sg[k]);
                }
            }
        }
        for (int k = 0; k < NG; ++k) g[k].sc = sc[k], g[k].sg = sg[k];
    }

    // Pass 2b over samples b0 .. b1-1 for groups K0 .. K0+P-1 side by side
    // (two at most, so that their filter memories stay in registers): from
    // pass 1's output, distortion, voice filter and gains, into cl / cr[(i -
    // b0) * kRow + voice] per channel. With Select, lanes past their end
    // give -0, which leaves any sum unchanged.
    template <bool Distort, int K0, int P, bool Select>
    void filterBlock(int b0, int b1, const float* y, const float* cf, const double* cb, const float* cg, float* cl,
                     float* cr) {
        // The filter memories in locals for the block (the buffers are floats
        // and might otherwise be taken to alias them), part by part.
        constexpr int Q = NG * kParts;
        FT s1[Q], s2[Q], s3[Q], s4[Q], d[Q];
        for (int k = K0; k < K0 + P; ++k)
            for (int h = 0; h < kParts; ++h) {
                const int q = k * kParts + h;
                s1[q] = partOf<FT>(g[k].s1, h), s2[q] = partOf<FT>(g[k].s2, h);
                s3[q] = partOf<FT>(g[k].s3, h), s4[q] = partOf<FT>(g[k].s4, h), d[q] = partOf<FT>(g[k].d, h);
            }
        // Back into the groups' vectors (before a one-shot ends, and at the end).
        auto store = [&](int k) {
            for (int h = 0; h < kParts; ++h) {
                const int q = k * kParts + h;
                setPart(g[k].s1, h, s1[q]), setPart(g[k].s2, h, s2[q]), setPart(g[k].s3, h, s3[q]);
                setPart(g[k].s4, h, s4[q]), setPart(g[k].d, h, d[q]);
            }
        };
        const FT silent = -0.f - FT{};
        const DT up = 0.1 - DT{}, down = -0.1 - DT{};
        for (int i = b0; i < b1; ++i) {
            const int row = (i - b0) * kRow;
            if constexpr (!Looped) {
                for (int k = K0; k < K0 + P; ++k) {
                    if (g[k].nextEnd == i) {
                        store(k);
                        endLanesInBlock(k, i, b0, cf, cg, g[k].s1, g[k].s2, g[k].s3, g[k].s4);
                    }
                }
            }
            for (int k = K0; k < K0 + P; ++k) {
                const Lanes& L = g[k];
                for (int h = 0; h < kParts; ++h) {
                    const int q = k * kParts + h, at = k * W + h * kPartLanes;
                    const FT dk = d[q];
                    const FT x = loadPart<FT>(y + row + at);
                    DT u;
                    if constexpr (Distort) {
                        // The sign step in double, the kept share in float.
                        const DT sign = (widePart(x) > 0.0) ? up : down;
                        u = sign * partOf<DT>(L.amount, h) + widePart(x * partOf<FT>(L.keep, h));
                    } else {
                        u = widePart(x);
                    }
                    const int coef = ((i - b0) & coefRows[k]) * kRow + at;
                    const FT f = loadPart<FT>(cf + coef);
                    const DT fb = loadPart<DT>(cb + coef);
                    const FT gg = 1.f - f;
                    const DT fw = widePart(f), dw = widePart(dk);
                    // Lines with the double feedback (and the half) in double,
                    // rounded to float when stored; the plain one-pole lines in float.
                    const FT a1 = s1[q] =
                        narrowPart((u + fb * widePart(s1[q] - s2[q])) * fw + widePart(gg * s1[q]) + dw);
                    const FT a2 = s2[q] = gg * s2[q] + a1 * f + dk;
                    const FT a3 = s3[q] = narrowPart((fb * widePart(s3[q] - s4[q]) + 0.5 * widePart(a2)) * fw +
                                                     widePart(gg * s3[q]) + dw);
                    const FT a4 = s4[q] = gg * s4[q] + a3 * f + dk;
                    const FT gain = loadPart<FT>(cg + ((i - b0) & gainRows[k]) * kRow + at);
                    FT o = a4 * gain + dk;
                    if constexpr (Looped) o *= gain;
                    FT left = o * partOf<FT>(L.gl, h) + dk, right = o * partOf<FT>(L.gr, h) + dk;
                    if constexpr (Select) {
                        const auto live = (static_cast<int32_t>(i) - IT{}) < partOf<IT>(L.end, h);
                        left = live ? left : silent;
                        right = live ? right : silent;
                    }
                    storePart(cl + row + at, left);
                    storePart(cr + row + at, right);
                    d[q] = -dk;
                }
            }
        }
        for (int k = K0; k < K0 + P; ++k) store(k);
    }

    // Adds the voice outputs of samples b0 .. b1-1 into out, voice after
    // voice for every sample, W samples at a time.
    void mixBlock(int b0, int b1, const float* c, float* out) const {
        int i = b0;
        for (; i + W <= b1; i += W) {
            F acc = loadF(out + i);
            for (int k = 0; k < NG; ++k) {
                F rows[W];
                for (int r = 0; r < W; ++r) rows[r] = loadF(c + (i - b0 + r) * kRow + k * W);
                Isa::transpose(rows);  // rows[j]: lane j over W samples
                const int lanes = std::min(W, b.n - k * W);
                for (int j = 0; j < lanes; ++j) acc += rows[j];
            }
            storeF(out + i, acc);
        }
        for (; i < b1; ++i) {
            float acc = out[i];
            const float* row = c + (i - b0) * kRow;
            for (int v = 0; v < b.n; ++v) acc += row[v];
            out[i] = acc;
        }
    }

    // Pass 2b for two groups through the instruction set's own filter loop,
    // split where one-shots end so that their state can be written back.
    template <bool Distort, bool Select>
    void filterNative(int b0, int b1, float* y, const float* cf, const double* cb, const float* cg, float* cl,
                      float* cr) {
        static_assert(kRow == kNativeRow, "the native filter loop reads rows of two groups");
        FilterRows fr{y,  cf, cb, cg, cl, cr, 0, 0, b0, g, {coefRows[0], coefRows[1]}, {gainRows[0], gainRows[1]},
                      {}, {}, {}, {}, {}};
        for (int k = 0; k < 2; ++k)
            fr.s1[k] = g[k].s1, fr.s2[k] = g[k].s2, fr.s3[k] = g[k].s3, fr.s4[k] = g[k].s4, fr.d[k] = g[k].d;
        int i0 = b0;
        while (i0 < b1) {
            int i1 = b1;
            if constexpr (!Looped) {
                for (int k = 0; k < 2; ++k) {
                    if (g[k].nextEnd == i0) endLanesInBlock(k, i0, b0, cf, cg, fr.s1[k], fr.s2[k], fr.s3[k], fr.s4[k]);
                    // Run up to the next end, where the state must be whole.
                    if (g[k].nextEnd > i0 && g[k].nextEnd < i1) i1 = g[k].nextEnd;
                }
            }
            fr.r0 = i0 - b0, fr.r1 = i1 - b0;
            if (coefRows[0] == 0 && coefRows[1] == 0)
                filterRowsNative<Looped, Distort, Select, true>(fr);
            else
                filterRowsNative<Looped, Distort, Select, false>(fr);
            i0 = i1;
        }
        for (int k = 0; k < 2; ++k)
            g[k].s1 = fr.s1[k], g[k].s2 = fr.s2[k], g[k].s3 = fr.s3[k], g[k].s4 = fr.s4[k], g[k].d = fr.d[k];
    }

    template <bool Distort, bool Select>
    void filterGroups(int b0, int b1, float* y, const float* cf, const double* cb, const float* cg, float* cl,
                      float* cr) {
        if constexpr (Isa::kNativeFilter && NG == 2) {
            filterNative<Distort, Select>(b0, b1, y, cf, cb, cg, cl, cr);
        } else if constexpr (NG <= 2) {
            filterBlock<Distort, 0, NG, Select>(b0, b1, y, cf, cb, cg, cl, cr);
        } else {
            filterBlock<Distort, 0, 2, Select>(b0, b1, y, cf, cb, cg, cl, cr);
            filterBlock<Distort, 2, NG - 2, Select>(b0, b1, y, cf, cb, cg, cl, cr);
        }
    }

    template <bool Distort>
    void run(float* left, float* right) {
        alignas(64) float y[kBlock * kRow];
        alignas(64) float cf[kBlock * kRow];
        alignas(64) double cb[kBlock * kRow];
        alignas(64) float cg[kBlock * kRow];
        alignas(64) float cl[kBlock * kRow];
        alignas(64) float cr[kBlock * kRow];
        for (int b0 = 0; b0 < count; b0 += kBlock) {
            const int b1 = std::min(count, b0 + kBlock);
            for (int k = 0; k < NG; ++k) {
                readBlock(k, b0, b1, y);
                blockSc[k] = g[k].sc, blockSg[k] = g[k].sg;
            }
            smoothBlocks(b0, b1, cf, cb, cg);
            // Outputs of one-shots that end before the block does are masked.
            bool ending = false;
            if constexpr (!Looped) {
                for (int v = 0; v < b.n; ++v) ending |= b.frames[v] < b1;
            }
            if (ending)
                filterGroups<Distort, true>(b0, b1, y, cf, cb, cg, cl, cr);
            else
                filterGroups<Distort, false>(b0, b1, y, cf, cb, cg, cl, cr);
            mixBlock(b0, b1, cl, left);
            mixBlock(b0, b1, cr, right);
        }
        for (int k = 0; k < NG; ++k)
            for (int j = 0; j < W; ++j)
                if (k * W + j < b.n && g[k].end[j] == count) writeBack(k, j, false);
    }
};

template <bool Looped, bool Distort, int NG>
void runKernel(const VoiceBatch& b, float* left, float* right, int count) {
    Kernel<Looped, NG> kernel(b, count);
    kernel.template run<Distort>(left, right);
}

// Up to four vectors of voices per batch (kGroups for the wide builds).
constexpr int kMaxGroups = kGroups < 4 ? kGroups : 4;
static_assert(kMaxGroups * W == batchCapacity(W), "a batch fills at most four vectors");

// The kernel with the fewest groups that hold the batch's voices.
template <bool Looped, bool Distort, int NG = 1>
void runForm(const VoiceBatch& b, float* left, float* right, int count) {
    if constexpr (NG < kMaxGroups) {
        if (b.n > NG * W) {
            runForm<Looped, Distort, NG + 1>(b, left, right, count);
            return;
        }
    }
    runKernel<Looped, Distort, NG>(b, left, right, count);
}

// Renders a batch of at most batchCapacity(W) voices.
void renderBatch(const VoiceBatch& b, float* left, float* right, int count) {
    if (count <= 0 || b.n <= 0) return;
    if (b.looped) {
        if (b.distort)
            runForm<true, true>(b, left, right, count);
        else
            runForm<true, false>(b, left, right, count);
    } else {
        if (b.distort)
            runForm<false, true>(b, left, right, count);
        else
            runForm<false, false>(b, left, right, count);
    }
}

#ifdef IVOREL_LOOPS_NAMESPACE
}  // namespace IVOREL_LOOPS_NAMESPACE
#endif
}  // namespace
}  // namespace ivorel
