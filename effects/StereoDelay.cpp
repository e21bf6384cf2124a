#include "effects/StereoDelay.h"

#include <algorithm>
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
        c.covered = 0;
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
        ch.covered = 0;  // other values: the ring no longer holds a pattern
        std::memcpy(ring + ch.write, written, sizeof(float) * static_cast<size_t>(n));
        ch.read = advance(ch.read, n, len);
        ch.write = advance(ch.write, n, len);
        if (n & 1) d = -d;
        done += n;
    }
}

bool StereoDelay::dryAlternating(int count, const SliceContext& ctx, const float in[2][2], float d, float out[2][2]) {
    int len[2];
    float fb[2];
    for (int c = 0; c < 2; ++c) {
        const int base = c == 0 ? kDelTime1 : kDelTime2;
        if (mixCurve(unitParam(ctx.v[base + 2])) != 0.f) return false;
        len[c] = ringLength(boundedParam(ctx.v[base]));
        fb[c] = unitParam(ctx.v[base + 1]);
    }
    // 0 * delayed is 0 only for a finite delayed sample: after an infinity or
    // NaN was written, the whole ring is checked (and found clean, or not).
    for (Channel& ch : ch_) {
        if (!ch.mayHoldNonFinite) continue;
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
        float w[2];
        for (int k = 0; k < 2; ++k) {
            const float dk = k ? -d : d;
            out[c][k] = in[c][k] + dk;  // m * delayed + (1 - m) * x + d with m = 0
            w[k] = static_cast<float>(in[c][k] + 0.75 * fb[c] * out[c][k] + dk);
        }
        // The value at a sample follows the offset's sign: w[0] goes with d.
        const float plus = d > 0.f ? w[0] : w[1], minus = d > 0.f ? w[1] : w[0];
        // Sample 0 is written at ch.write with the sign of d.
        const int plusParity = (ch.write + (d > 0.f ? 0 : 1)) & 1;
        const bool same = ch.patternLength == len[c] && (len[c] & 1) == 0 && ch.write < len[c] && ch.plus == plus &&
                          ch.minus == minus && ch.plusParity == plusParity;
        if (!same) {
            ch.plus = plus;
            ch.minus = minus;
            ch.patternLength = len[c];
            ch.plusParity = plusParity;
            ch.covered = 0;
        }
        float* ring = ch.ring.data();
        // (one more than a ring: the first write of a pattern may lie beyond a shortened ring)
        const bool holds = same && ch.covered > len[c];
        for (int done = 0; done < count;) {
            const int n = std::min(count - done, stepsBeforeWrap(ch.write, len[c]));
            const int phase = done & 1;
            if (!holds) fillAlternating(ring + ch.write, n, w[phase], w[phase ^ 1]);
            ch.write = advance(ch.write, n, len[c]);
            done += n;
        }
        ch.covered += count;
        for (int done = 0; done < count;) {
            const int n = std::min(count - done, stepsBeforeWrap(ch.read, len[c]));
            ch.read = advance(ch.read, n, len[c]);
            done += n;
        }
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
    // The channels are independent; both see the offset of each sample.
    processChannel(ch_[0], left + start, count, len[0], m[0], fb[0], d);
    processChannel(ch_[1], right + start, count, len[1], m[1], fb[1], d);
    denormal.value = (count & 1) ? -d : d;
}

}  // namespace ivorel
