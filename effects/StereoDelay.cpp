#include "effects/StereoDelay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/EffectParams.h"

namespace ivorel {

namespace {
// Ring capacity: trunc(rate), at least 1 sample and at most about 21 s at
// 48 kHz, so a bogus rate cannot ask for gigabytes.
int capacityFor(float rate) {
    if (!(rate == rate)) return 44100;
    if (rate < 1.f) return 1;
    if (rate > 1048576.f) return 1048576;
    return static_cast<int>(rate);
}
}  // namespace

StereoDelay::StereoDelay(float constructionSampleRate) : n_(capacityFor(constructionSampleRate)) {
    for (Channel& c : ch_) {
        c.ring.assign(static_cast<size_t>(n_), 0.f);
        c.write = n_ / 2;
        c.read = 0;
    }
}

void StereoDelay::clear() {
    for (Channel& c : ch_) {
        std::fill(c.ring.begin(), c.ring.end(), 0.f);
        c.mayHoldNonFinite = false;
        c.pending = 0;
    }
}

int StereoDelay::ringLength(float t) const {
    const float tt = t * t;
    const double len = static_cast<double>(n_) * static_cast<double>(tt);
    if (!(len >= 1.0)) return 1;  // also NaN
    if (len >= n_) return n_;
    return static_cast<int>(len);
}

float StereoDelay::mixCurve(float mix) {
    if (mix < 0.5f) {
        const float m2 = 2.f * mix;
        return m2 * m2 * 0.5f;
    }
    return mix;
}

namespace {

// Samples the delay handles at once; the stack holds two such arrays.
constexpr int kChunk = 256;

// Steps from position pos before it wraps: positions pos .. len-1, or just
// pos when it lies at or beyond the last (a ring shortened since).
inline int stepsBeforeWrap(int pos, int len) { return pos >= len - 1 ? 1 : len - pos; }
inline int advance(int pos, int steps, int len) {
    const int next = pos + steps;  // pos + steps - 1 is the last position used
    return next >= len ? 0 : next;
}
// The position after `steps` samples (steps >= 0) in runs of stepsBeforeWrap:
// a position beyond a shortened ring is used once, then the ring wraps at len.
inline int advanceBy(int pos, int64_t steps, int len) {
    if (steps <= 0) return pos;
    if (pos >= len) return static_cast<int>((steps - 1) % len);
    return static_cast<int>((pos + steps) % len);
}
inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// One channel over a slice, in runs of samples whose read and write positions
// do not wrap. Within a run the arithmetic is per sample with no recursion,
// except where the read position trails the write position by less than the
// run: such a run is cut at that distance, so every read sees what the
// sample-by-sample order would have written before it.
void StereoDelay::processChannel(Channel& ch, float* x, int count, int len, float m, float fb, float d) {
    float* ring = ch.ring.data();
    float delayed[kChunk], written[kChunk];
    int done = 0;
    while (done < count) {
        int n = std::min({count - done, kChunk, stepsBeforeWrap(ch.read, len), stepsBeforeWrap(ch.write, len)});
        const int lead = ch.write - ch.read;
        if (lead > 0 && lead < n) n = lead;
        std::memcpy(delayed, ring + ch.read, sizeof(float) * static_cast<size_t>(n));
        float* in = x + done;
        for (int i = 0; i < n; ++i) {
            const float di = (i & 1) ? -d : d;
            const float out = m * delayed[i] + (1.f - m) * in[i] + di;
            // 0.75 * fb * out from the left in double, the sum rounded when stored.
            written[i] = static_cast<float>(in[i] + 0.75 * fb * out + di);
            in[i] = out;
        }
        uint32_t nonFinite = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t b;
            std::memcpy(&b, &written[i], sizeof b);
            nonFinite |= static_cast<uint32_t>((b & 0x7f800000u) == 0x7f800000u);
        }
        if (nonFinite) ch.mayHoldNonFinite = true;
        std::memcpy(ring + ch.write, written, sizeof(float) * static_cast<size_t>(n));
        ch.read = advance(ch.read, n, len);
        ch.write = advance(ch.write, n, len);
        if (n & 1) d = -d;
        done += n;
    }
}

void StereoDelay::writePending(Channel& ch) {
    int64_t n = ch.pending;
    if (n <= 0) return;
    ch.pending = 0;
    float* ring = ch.ring.data();
    const int len = ch.pendingLength;
    const float* v = ch.pendingValue;
    int64_t k = 0;  // index of the next sample of the run
    int pos = ch.pendingStart;
    if (pos >= len) {  // beyond a shortened ring: written once, then the ring wraps
        ring[pos] = v[0];
        k = 1;
        pos = 0;
        --n;
    }
    if (n > len) {  // only the last lap of the run stays in the ring
        const int64_t skip = n - len;
        k += skip;
        pos = static_cast<int>((pos + skip) % len);
        n = len;
    }
    while (n > 0) {
        const int run = static_cast<int>(std::min<int64_t>(n, len - pos));
        fillAlternating(ring + pos, run, v[k & 1], v[(k + 1) & 1]);
        pos = pos + run == len ? 0 : pos + run;
        k += run;
        n -= run;
    }
}

void StereoDelay::settle() {
    for (Channel& ch : ch_) writePending(ch);
}

bool StereoDelay::dryAlternating(int count, const SliceContext& ctx, const float in[2][2], float d, float out[2][2]) {
    if (count <= 0) return false;
    int len[2];
    float fb[2];
    for (int c = 0; c < 2; ++c) {
        const int base = c == 0 ? kDelTime1 : kDelTime2;
        if (mixCurve(unitParam(ctx.v[base + 2])) != 0.f) return false;
        len[c] = ringLength(boundedParam(ctx.v[base]));
        fb[c] = unitParam(ctx.v[base + 1]);
    }
    float w[2][2];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k) {
            const float dk = k ? -d : d;
            out[c][k] = in[c][k] + dk;  // m * delayed + (1 - m) * x + d with m = 0
            w[c][k] = static_cast<float>(in[c][k] + 0.75 * fb[c] * out[c][k] + dk);
            if (!std::isfinite(w[c][k])) return false;  // left to process, which marks the ring
        }
    // 0 * delayed is 0 only for a finite delayed sample: after an infinity or
    // NaN was written, the whole ring is checked (and found clean, or not).
    for (Channel& ch : ch_) {
        if (!ch.mayHoldNonFinite) continue;
        writePending(ch);
        uint32_t bad = 0;
        for (float x : ch.ring) {
            uint32_t b;
            std::memcpy(&b, &x, sizeof b);
            bad |= static_cast<uint32_t>((b & 0x7f800000u) == 0x7f800000u);
        }
        if (bad) return false;
        ch.mayHoldNonFinite = false;
    }
    for (int c = 0; c < 2; ++c) {
        Channel& ch = ch_[c];
        // Sample k of the slice writes w[c][k & 1]: the run goes on when the
        // ring length is the same and its next value is w[c][0].
        const int64_t j = ch.pending;
        const bool goesOn = j > 0 && ch.pendingLength == len[c] && sameBits(ch.pendingValue[j & 1], w[c][0]) &&
                            sameBits(ch.pendingValue[(j + 1) & 1], w[c][1]);
        if (!goesOn) {
            writePending(ch);
            ch.pendingStart = ch.write;
            ch.pendingLength = len[c];
            ch.pendingValue[0] = w[c][0];
            ch.pendingValue[1] = w[c][1];
        }
        ch.pending += count;
        ch.write = advanceBy(ch.write, count, len[c]);
        ch.read = advanceBy(ch.read, count, len[c]);
    }
    return true;
}

void StereoDelay::process(float* left, float* right, int start, int count, const SliceContext& ctx) {
    int len[2];
    float m[2], fb[2];
    for (int c = 0; c < 2; ++c) {
        const int base = c == 0 ? kDelTime1 : kDelTime2;
        len[c] = ringLength(boundedParam(ctx.v[base]));
        // Feedback and mix beyond 0..1 would let the loop gain 0.75 * fb * m exceed 1.
        fb[c] = unitParam(ctx.v[base + 1]);
        m[c] = mixCurve(unitParam(ctx.v[base + 2]));
    }
    DenormalOffset fallback;
    DenormalOffset& denormal = ctx.denormal ? *ctx.denormal : fallback;
    const float d = denormal.value;
    settle();
    // The channels are independent; both see the offset of each sample.
    processChannel(ch_[0], left + start, count, len[0], m[0], fb[0], d);
    processChannel(ch_[1], right + start, count, len[1], m[1], fb[1], d);
    denormal.value = (count & 1) ? -d : d;
}

}  // namespace ivorel
