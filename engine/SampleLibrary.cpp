#include "engine/SampleLibrary.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/FileRead.h"
#include "core/base/Paths.h"
#include "core/base/RegularFile.h"
#include "engine/SampleCache.h"

namespace ivorel {

std::vector<std::string> parseSampleSetNames(std::string_view text, int count) {
    std::vector<std::size_t> opens, closes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<')
            opens.push_back(i);
        else if (text[i] == '>')
            closes.push_back(i);
    }
    std::vector<std::string> names(count > 0 ? count : 0);
    for (int n = 0; n < count; ++n) {
        const auto un = static_cast<std::size_t>(n);
        if (un >= opens.size() || un >= closes.size()) break;
        // A ">" before its "<" encloses nothing: that set has no name.
        if (closes[un] > opens[un]) names[un] = std::string(text.substr(opens[un] + 1, closes[un] - opens[un] - 1));
    }
    return names;
}

int32_t parseInteger(const std::string& token) {
    const long long v = std::strtoll(token.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

float parseDecimal(const std::string& token) {
    const double v = std::strtod(token.c_str(), nullptr);
    // Infinite, NaN or beyond single precision: unusable as a gain or a tuning.
    if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) return 0.f;
    return static_cast<float>(v);
}

bool DescriptorTokens::next(std::string& token) {
    if (ended_) return false;
    for (;;) {
        const std::size_t p = text_.find('<', pos_);
        if (p == std::string_view::npos) break;
        if (p + 1 < text_.size() && text_[p + 1] == '<') {
            pos_ = p + 1;  // "<<": the token starts at the last "<" of the run
            continue;
        }
        if (p >= 2 && text_[p - 1] == '<' && text_[p - 2] == '<') {  // "<<<": end mark
            afterEnd_ = p + 1;
            break;
        }
        const std::size_t q = text_.find('>', p + 1);
        if (q == std::string_view::npos) break;
        token.assign(text_.substr(p + 1, q - p - 1));
        pos_ = q + 1;
        return true;
    }
    ended_ = true;
    return false;
}

namespace {

struct FileTriple {
    std::string name;
    bool looped = false;
    int32_t spare = 0;
};

bool readFile(DescriptorTokens& tok, FileTriple& f) {
    std::string t;
    if (!tok.next(t)) return false;
    f.name = t.substr(0, kMaxNameLength);
    if (!tok.next(t)) return false;
    f.looped = parseInteger(t) != 0;
    if (!tok.next(t)) return false;
    f.spare = parseInteger(t);
    return tok.next(t);  // length hint: the file's own size is used instead
}

bool skipTokens(DescriptorTokens& tok, int count) {
    std::string t;
    for (int i = 0; i < count; ++i)
        if (!tok.next(t)) return false;
    return true;
}

}  // namespace

bool isExtendedDescriptor(std::string_view text) { return text.substr(0, kExtendedMark.size()) == kExtendedMark; }

namespace {

// Splits "a,b,c" at `sep`.
std::vector<std::string> splitAt(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

uint32_t parseCount(const std::string& text) {
    const int32_t v = parseInteger(text);
    return v > 0 ? static_cast<uint32_t>(v) : 0u;
}

// One play-rule token after the end mark of an extended descriptor:
// "zone=N" and then any of loop=START,END (sample frames, END exclusive),
// seq=LENGTH,POSITION, rand=LOW,HIGH, trigger=release, group=G, offby=G and
// velcurve=V:GAIN,V:GAIN,... separated by spaces. Words it does not know and
// values out of their ranges leave the zone's rule as it was.
void applyRuleToken(const std::string& token, std::vector<ZoneEntry>& zones) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < token.size()) {
        while (i < token.size() && std::isspace(static_cast<unsigned char>(token[i]))) ++i;
        const std::size_t from = i;
        while (i < token.size() && !std::isspace(static_cast<unsigned char>(token[i]))) ++i;
        if (i > from) words.push_back(token.substr(from, i - from));
    }
    if (words.empty() || words[0].compare(0, 5, "zone=") != 0) return;
    const std::string index = words[0].substr(5);
    if (index.empty() || !std::isdigit(static_cast<unsigned char>(index[0]))) return;
    const uint32_t n = parseCount(index);
    if (n >= zones.size()) return;
    ZoneEntry& z = zones[n];
    for (std::size_t w = 1; w < words.size(); ++w) {
        const std::size_t eq = words[w].find('=');
        if (eq == std::string::npos) continue;
        const std::string key = words[w].substr(0, eq);
        const std::vector<std::string> v = splitAt(words[w].substr(eq + 1), ',');
        if (key == "loop" && v.size() == 2) {
            const uint32_t start = parseCount(v[0]), end = parseCount(v[1]);
            if (end > start && end <= kMaxSampleFrames) z.loopStart = start, z.loopEnd = end;
        } else if (key == "seq" && v.size() == 2) {
            const uint32_t length = parseCount(v[0]), position = parseCount(v[1]);
            if (length >= 1 && length <= 1000000u && position >= 1 && position <= length)
                z.rules.seqLength = length, z.rules.seqPosition = position;
        } else if (key == "rand" && v.size() == 2) {
            const float low = std::clamp(parseDecimal(v[0]), 0.f, 1.f), high = std::clamp(parseDecimal(v[1]), 0.f, 1.f);
            if (low <= high) z.rules.randLow = low, z.rules.randHigh = high;
        } else if (key == "trigger" && v.size() == 1) {
            if (v[0] == "release")
                z.rules.releaseTrigger = true;
            else if (v[0] == "attack")
                z.rules.releaseTrigger = false;
        } else if (key == "group" && v.size() == 1) {
            z.rules.group = parseCount(v[0]);
        } else if (key == "offby" && v.size() == 1) {
            z.rules.offBy = parseCount(v[0]);
        } else if (key == "env" && v.size() == 4) {
            // Times up to an hour; the sustain level from 0 to 144 dB below full.
            float t[4];
            for (int k = 0; k < 4; ++k) t[k] = parseDecimal(v[k]);
            bool ok = true;
            for (int k = 0; k < 3; ++k) ok = ok && t[k] >= 0.f && t[k] <= 3600.f;
            if (ok) {
                z.rules.hasEnvelope = true;
                z.rules.attack = t[0], z.rules.hold = t[1], z.rules.decay = t[2];
                z.rules.sustainDb = std::clamp(t[3], 0.f, 144.f);
            }
        } else if (key == "velcurve") {
            std::vector<CurvePoint> points;
            for (const std::string& p : v) {
                const std::size_t colon = p.find(':');
                if (colon == std::string::npos || points.size() >= static_cast<std::size_t>(kMaxCurvePoints)) break;
                CurvePoint c;
                c.velocity = std::clamp(parseInteger(p.substr(0, colon)), 0, 127);
                c.gain = std::clamp(parseDecimal(p.substr(colon + 1)), 0.f, kMaxZoneGain);
                points.push_back(c);
            }
            std::stable_sort(points.begin(), points.end(),
                             [](const CurvePoint& a, const CurvePoint& b) { return a.velocity < b.velocity; });
            z.velocityCurve = std::move(points);
        }
    }
}

}  // namespace

std::vector<ZoneEntry> parseDescriptor(std::string_view text) {
    std::vector<ZoneEntry> zones;
    const bool extended = isExtendedDescriptor(text);
    const std::size_t limit = static_cast<std::size_t>(extended ? kMaxExtendedZones : kMaxZones);
    DescriptorTokens tok(text);
    std::string t;
    if (!tok.next(t)) return zones;  // title
    if (!tok.next(t)) return zones;
    const float masterTuning = parseDecimal(t);

    while (zones.size() < limit) {
        if (!tok.next(t)) break;
        const int32_t layers = parseInteger(t);
        FileTriple file1, file2;
        if (!readFile(tok, file1)) break;
        if (layers > 1 && !readFile(tok, file2)) break;
        if (!skipTokens(tok, 12)) break;

        ZoneEntry z;
        uint32_t ranges[4];
        bool complete = true;
        for (uint32_t& r : ranges) {
            if (!tok.next(t)) {
                complete = false;
                break;
            }
            r = static_cast<uint32_t>(parseInteger(t));  // compared as unsigned numbers
        }
        float values[4];
        for (int i = 0; complete && i < 4; ++i) {
            if (!tok.next(t)) {
                complete = false;
                break;
            }
            values[i] = parseDecimal(t);
        }
        if (!complete) break;
        z.keyLow = ranges[0];
        z.keyHigh = ranges[1];
        z.velocityLow = ranges[2];
        z.velocityHigh = ranges[3];
        z.gainLeft = std::clamp(values[0], -kMaxZoneGain, kMaxZoneGain);
        z.gainRight = std::clamp(values[1], -kMaxZoneGain, kMaxZoneGain);
        z.pitchOffset = std::clamp(values[2], -kMaxZoneSemitones, kMaxZoneSemitones);
        z.tune = std::clamp(values[3] + masterTuning, -kMaxZoneSemitones, kMaxZoneSemitones);

        // Layer 1 plays file 1; every further layer repeats file 2.
        for (int32_t k = 1; k <= layers && zones.size() < limit; ++k) {
            const FileTriple& f = k == 1 ? file1 : file2;
            z.fileName = f.name;
            z.looped = f.looped;
            z.spare = f.spare;
            z.extended = extended;
            zones.push_back(z);
        }
        if (!skipTokens(tok, 3)) break;
    }
    if (!extended) return zones;
    // The play rules follow the end mark, one token per zone; the records
    // before the end mark read as an ordinary descriptor's.
    while (tok.next(t)) {}
    const std::size_t rulesAt = tok.afterEndMark();
    if (rulesAt == std::string_view::npos) return zones;
    DescriptorTokens rules(text.substr(rulesAt));
    while (rules.next(t)) applyRuleToken(t, zones);
    return zones;
}

float zoneEnvelopeLevel(const ZoneRules& r, float seconds) {
    if (!r.hasEnvelope) return 1.f;
    if (seconds < r.attack) return seconds / r.attack;
    const float falling = seconds - r.attack - r.hold;
    if (falling <= 0.f) return 1.f;
    const float db = r.decay > 0.f ? std::min(r.sustainDb, 100.f * falling / r.decay) : r.sustainDb;
    return std::pow(10.f, -db / 20.f);
}

void velocityCurveGains(const std::vector<CurvePoint>& points, float* gains) {
    for (int u = 0; u < 128; ++u) {
        if (points.empty()) {
            gains[u] = static_cast<float>(u) * (1.f / 127.f);
            continue;
        }
        std::size_t i = 0;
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

bool readDescriptorText(const std::string& path, std::string& text) {
    if (!readRegularFile(path, kDescriptorLimit, text)) return false;
    // An extended descriptor may be longer than an ordinary one.
    return text.size() < kDescriptorLimit || !isExtendedDescriptor(text) ||
           readRegularFile(path, kExtendedDescriptorLimit, text);
}

std::vector<std::string> sampleFilesOf(const std::string& descriptorPath) {
    std::vector<std::string> files;
    std::string text;
    if (!readDescriptorText(descriptorPath, text)) return files;
    const std::string folder = parentFolder(descriptorPath);
    for (const ZoneEntry& z : parseDescriptor(text)) {
        std::string path = folder;
        path += kPathSeparator;
        path += z.fileName;
        path += ".raw";
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(std::move(path));
    }
    return files;
}

bool sampleSetPlayable(const std::string& descriptorPath) {
    if (!isRegularFile(descriptorPath)) return false;
    const std::vector<std::string> files = sampleFilesOf(descriptorPath);
    return files.empty() ||
           std::any_of(files.begin(), files.end(), [](const std::string& f) { return isRegularFile(f); });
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
