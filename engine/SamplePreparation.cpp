#include "engine/SamplePreparation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/base/RegularFile.h"
#include "engine/SampleCache.h"

namespace ivorel {

void velocityCurveGains(const std::vector<CurvePoint>& points, float* gains) {
    // The points are sorted by velocity, so the first point at or above u
    // only moves on as u grows.
    std::size_t i = 0;
    for (int u = 0; u < 128; ++u) {
        if (points.empty()) {
            gains[u] = static_cast<float>(u) * (1.f / 127.f);
            continue;
        }
        while (i < points.size() && points[i].velocity < u) ++i;
        if (i == 0)
            gains[u] = points.front().gain;
        else if (i == points.size())
            gains[u] = points.back().gain;
        else {
            const CurvePoint& a = points[i - 1];
            const CurvePoint& b = points[i];
            const double f = static_cast<double>(u - a.velocity) / (b.velocity - a.velocity);
            gains[u] = static_cast<float>(a.gain + (b.gain - a.gain) * f);
        }
    }
}

namespace {
// The whole-array loops are built twice on 64-bit Linux, for the basic
// instruction set and for AVX2, and the loader picks the version the processor
// runs. Both give the same samples: the same IEEE operations in the same order,
// only more lanes at a time (no fused multiply-add). IVOREL_BASIC_LOOPS builds
// the basic version alone (the tests check it on AVX2 machines too).
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(IVOREL_BASIC_LOOPS)
#define IVOREL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define IVOREL_VECTOR_CLONES
#endif

// Scales a 16-bit sample: trunc(s / 32768 * gain * 32767) in double
// precision, kept inside 16 bits (a -32768 input can scale past the range).
// The gain is a single-precision value, so s / 32768 * gain is exact (a 16-bit
// by 24-bit product) and equals s * (gain / 32768): one multiplication fewer,
// the same result. Gains are at most 32767, so the truncated value fits 32
// bits and clamping it gives the same sample as clamping the double; written
// this way the loops over whole arrays compile to vector code.
inline int16_t scaleSample(int16_t s, double gain) {
    const double v = static_cast<double>(s) * (gain * (1.0 / 32768.0)) * 32767.0;
    int32_t t = static_cast<int32_t>(v);
    t = t < -32768 ? -32768 : t;
    t = t > 32767 ? 32767 : t;
    return static_cast<int16_t>(t);
}

IVOREL_VECTOR_CLONES void scaleSamples(int16_t* s, uint32_t n, double gain) {
    for (uint32_t i = 0; i < n; ++i) s[i] = scaleSample(s[i], gain);
}

// Largest |s|, a -32768 not counted. In 16-bit lanes: the maximum of s and of
// its wrapping negation; -32768 negates to itself, the smallest value, so it
// never wins. 0 when every sample is 0 or -32768.
IVOREL_VECTOR_CLONES int32_t samplePeak(const int16_t* s, uint32_t n) {
    int16_t top = INT16_MIN;
    for (uint32_t i = 0; i < n; ++i) {
        const int16_t x = s[i];
        const int16_t negated = static_cast<int16_t>(static_cast<uint16_t>(0u - static_cast<uint16_t>(x)));
        top = std::max(top, std::max(x, negated));
    }
    return top < 0 ? 0 : top;
}

// Fade factors: 1 on the first faded sample, falling by 1/4410 (single
// precision) after each.
struct FadeTable {
    float factor[kFadeFrames];
};
constexpr FadeTable makeFadeTable() {
    FadeTable t{};
    float factor = 1.f;
    const float step = 1.f / static_cast<float>(kFadeFrames);
    for (uint32_t i = 0; i < kFadeFrames; ++i) {
        t.factor[i] = factor;
        factor -= step;
    }
    return t;
}
constexpr FadeTable kFade = makeFadeTable();

// First pass of the seamless loop over n samples (h = n / 2), optionally
// normalising each sample on the way: s[i] becomes w[i] / 2, the triangular
// window rising over [0, h) and falling over [h, n), halved as the sum takes it.
// Rising half: trunc(s * i / h). The product is a whole number below 2^39,
// exact in double; the quotient lies at least 1/h >= 2^-23 from the next
// whole number unless it is one, far beyond its rounding error (2^-38), so
// truncating the double quotient gives the integer quotient.
template <bool Normalise>
inline __attribute__((always_inline)) void halfWindows(int16_t* s, uint32_t n, double gain) {
    const int32_t h = static_cast<int32_t>(n / 2);
    const int32_t end = static_cast<int32_t>(n);
    const double dh = static_cast<double>(h);
    for (int32_t i = 0; i < h; ++i) {
        const int16_t x = Normalise ? scaleSample(s[i], gain) : s[i];
        const int32_t w = static_cast<int32_t>(static_cast<double>(x) * static_cast<double>(i) / dh);
        s[i] = static_cast<int16_t>(w / 2);
    }
    for (int32_t i = h; i < end; ++i) {
        const int16_t x = Normalise ? scaleSample(s[i], gain) : s[i];
        const double weight = 1.0 - static_cast<double>(i - h) / dh;
        const int32_t w = static_cast<int32_t>(static_cast<double>(x) * weight);
        s[i] = static_cast<int16_t>(w / 2);
    }
}

IVOREL_VECTOR_CLONES void halfWindowsNormalised(int16_t* s, uint32_t n, double gain) { halfWindows<true>(s, n, gain); }
IVOREL_VECTOR_CLONES void halfWindowsPlain(int16_t* s, uint32_t n) { halfWindows<false>(s, n, 1.0); }

// Second pass: s[i] = a[(h + i) mod n] + a[i] over the halved windows a, in
// place. Even n pairs i with i + h, both taking the same sum. Odd n = 2h + 1
// splits into A = a[0..h] and B = a[h+1..2h]: s[0] = A[0] + A[h],
// s[k+1] = A[k+1] + B[k] and s[h+1+k] = B[k] + A[k]; the old A values a tile
// needs are kept in a small copy. No sum leaves 16 bits: |a| <= 16384, and
// -16384 comes only from w[h].
IVOREL_VECTOR_CLONES void joinHalves(int16_t* a, uint32_t n) {
    const uint32_t h = n / 2;
    if (h == 0) return;
    if (n % 2 == 0) {
        int16_t* b = a + h;
        for (uint32_t i = 0; i < h; ++i) {
            const int16_t v = static_cast<int16_t>(a[i] + b[i]);
            a[i] = v;
            b[i] = v;
        }
        return;
    }
    int16_t* A = a;
    int16_t* B = a + h + 1;
    int16_t carry = A[0];  // old A[k] for the first k of the next tile
    A[0] = static_cast<int16_t>(A[0] + A[h]);
    constexpr uint32_t kTile = 1024;
    int16_t old[kTile + 1];
    for (uint32_t k0 = 0; k0 < h; k0 += kTile) {
        const uint32_t m = std::min(kTile, h - k0);
        old[0] = carry;
        std::memcpy(old + 1, A + k0 + 1, m * sizeof(int16_t));  // old A[k0+1 .. k0+m]
        int16_t* Ak = A + k0 + 1;
        int16_t* Bk = B + k0;
        for (uint32_t j = 0; j < m; ++j) Ak[j] = static_cast<int16_t>(old[j + 1] + Bk[j]);
        for (uint32_t j = 0; j < m; ++j) Bk[j] = static_cast<int16_t>(Bk[j] + old[j]);
        carry = old[m];
    }
}

// Normalises, then fades (one-shot) or loops the n samples read from a file.
// The renderer wraps a loop after playLength = n - 3 samples (it reads one
// beyond the current one), so the loop is made seamless over exactly those
// samples and the three after them repeat its start: the wrap then lands
// where the loop joins, with no skipped samples.
void prepareSample(int16_t* s, uint32_t n, bool looped) {
    const int32_t peak = samplePeak(s, n);  // 0: silent, nothing to scale
    const double gain = peak > 0 ? static_cast<double>(32767.f / static_cast<float>(peak)) : 1.0;
    const uint32_t period = playLengthFor(n);
    if (!looped || period < 2) {
        if (peak > 0) scaleSamples(s, n, gain);
        if (!looped) fadeOutSample(s, n);
    } else {
        // The samples past the period are replaced below, so only the period is scaled.
        if (peak > 0)
            halfWindowsNormalised(s, period, gain);
        else
            halfWindowsPlain(s, period);
        joinHalves(s, period);
    }
    if (looped && period > 0)
        for (uint32_t k = 0; k < 3; ++k) s[period + k] = s[k];
}
}  // namespace

void normaliseSample(int16_t* s, uint32_t n) {
    const int32_t peak = samplePeak(s, n);
    if (peak == 0) return;  // silent: nothing to scale
    scaleSamples(s, n, static_cast<double>(32767.f / static_cast<float>(peak)));
}

void fadeOutSample(int16_t* s, uint32_t n) {
    if (n < kFadeFrames) return;
    int16_t* tail = s + (n - kFadeFrames);
    for (uint32_t i = 0; i < kFadeFrames; ++i) tail[i] = scaleSample(tail[i], static_cast<double>(kFade.factor[i]));
}

void makeSeamlessLoop(int16_t* s, uint32_t n) {
    if (n < 2) return;  // fewer than two samples: no window to build
    halfWindowsPlain(s, n);
    joinHalves(s, n);
}

LoadedSample loadRawSample(const std::string& path, bool looped) {
    LoadedSample out;
    RegularFile file;
    if (!file.open(path.c_str())) return out;
    // A trailing odd byte is ignored; longer files are cut at the longest sample kept.
    const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(file.size() / 2, kMaxSampleFrames));
    if (frames == 0) return out;
    // Another instance may hold this file prepared the same way already.
    const PreparedKey key{file.identity(), {looped ? Preparation::Looped : Preparation::OneShot}};
    if (SharedSamples held = findPrepared(key); held.samples) {
        out.samples = std::move(held.samples);
        out.frames = held.frames;
        return out;
    }
    // One allocation holds the array and its share count; the file is read
    // straight into it in one piece.
    PreparedArray data = PreparedArray::allocate(frames);
    if (data.empty()) return out;
    populateForWrite(data.data(), std::size_t{frames} * 2);
    const uint32_t n = static_cast<uint32_t>(file.read(data.data(), std::size_t{frames} * 2) / 2);
    const bool whole = n == frames && !file.failed();
    file.close();
    // A file that shrank since it was opened gives what it still holds.
    if (n == 0) return out;
    if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t i = 0; i < n; ++i) {
            const auto u = static_cast<uint16_t>(data.data()[i]);
            data.data()[i] = static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
        }
    }
    prepareSample(data.data(), n, looped);
    // Only a whole read is shared: a short one is not what the file's identity names.
    SharedSamples prepared = whole ? publishPrepared(std::move(data), key, n) : std::move(data).keep(n);
    out.frames = prepared.frames;
    out.samples = std::move(prepared.samples);
    return out;
}

LoadedSample loadLoopedSample(const std::string& path, uint32_t loopStart, uint32_t loopEnd) {
    LoadedSample out;
    RegularFile file;
    if (!file.open(path.c_str())) return out;
    const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(file.size() / 2, kMaxSampleFrames));
    const uint32_t end = std::min(loopEnd, frames);
    if (loopStart >= end) return out;
    const PreparedKey key{file.identity(), {Preparation::InnerLoop, loopStart, loopEnd}};
    if (SharedSamples held = findPrepared(key); held.samples) {
        out.samples = std::move(held.samples);
        out.frames = held.frames;
        return out;
    }
    // The array holds the sample up to the loop's end and three more slots for
    // the loop's start; what the file holds beyond the loop is never played.
    PreparedArray data = PreparedArray::allocate(std::size_t{end} + 3);
    if (data.empty()) return out;
    int16_t* s = data.data();
    populateForWrite(s, (std::size_t{end} + 3) * 2);
    const uint32_t n = static_cast<uint32_t>(file.read(s, std::size_t{end} * 2) / 2);
    const bool whole = n == end && !file.failed();
    file.close();
    if (n <= loopStart) return out;  // the file shrank below the loop since it was opened
    if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t i = 0; i < n; ++i) {
            const auto u = static_cast<uint16_t>(s[i]);
            s[i] = static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
        }
    }
    normaliseSample(s, n);
    const uint32_t length = n - loopStart;
    for (uint32_t k = 0; k < 3; ++k) s[n + k] = s[loopStart + k % length];
    SharedSamples prepared = whole ? publishPrepared(std::move(data), key, n + 3) : std::move(data).keep(n + 3);
    out.frames = prepared.frames;
    out.samples = std::move(prepared.samples);
    return out;
}

}  // namespace ivorel
