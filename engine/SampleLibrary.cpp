#include "engine/SampleLibrary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/base/FileRead.h"

namespace ivorel {

bool readFilePrefix(const std::string& path, std::size_t limit, std::string& out) {
    return readRegularFile(path, limit, out);
}

std::vector<std::string> parseSampleSetNames(std::string_view text, int count) {
    std::vector<std::size_t> opens, closes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') opens.push_back(i);
        else if (text[i] == '>') closes.push_back(i);
    }
    std::vector<std::string> names(count > 0 ? count : 0);
    for (int n = 0; n < count; ++n) {
        const auto un = static_cast<std::size_t>(n);
        if (un >= opens.size() || un >= closes.size()) break;
        // A ">" before its "<" encloses nothing: that set has no name.
        if (closes[un] > opens[un])
            names[un] = std::string(text.substr(opens[un] + 1, closes[un] - opens[un] - 1));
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
        if (p >= 2 && text_[p - 1] == '<' && text_[p - 2] == '<') break;  // "<<<": end mark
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

std::vector<ZoneEntry> parseDescriptor(std::string_view text) {
    std::vector<ZoneEntry> zones;
    DescriptorTokens tok(text);
    std::string t;
    if (!tok.next(t)) return zones;  // title
    if (!tok.next(t)) return zones;
    const float masterTuning = parseDecimal(t);

    while (zones.size() < static_cast<std::size_t>(kMaxZones)) {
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
            if (!tok.next(t)) { complete = false; break; }
            r = static_cast<uint32_t>(parseInteger(t));  // compared as unsigned numbers
        }
        float values[4];
        for (int i = 0; complete && i < 4; ++i) {
            if (!tok.next(t)) { complete = false; break; }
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
        for (int32_t k = 1; k <= layers && zones.size() < static_cast<std::size_t>(kMaxZones); ++k) {
            const FileTriple& f = k == 1 ? file1 : file2;
            z.fileName = f.name;
            z.looped = f.looped;
            z.spare = f.spare;
            zones.push_back(z);
        }
        if (!skipTokens(tok, 3)) break;
    }
    return zones;
}

namespace {
// Scales a 16-bit sample: trunc(s / 32768 * gain * 32767), kept inside 16 bits
// (a -32768 input can scale past the range).
inline int16_t scaleSample(int16_t s, float gain) {
    const double v = static_cast<double>(s) / 32768.0 * static_cast<double>(gain) * 32767.0;
    if (!(v > -32768.0)) return -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}
}  // namespace

void normaliseSample(int16_t* s, uint32_t n) {
    int32_t peak = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t x = s[i];
        if (x == -32768) continue;
        const int32_t a = x < 0 ? -x : x;
        if (a > peak) peak = a;
    }
    if (peak == 0) return;  // silent: nothing to scale
    const float gain = 32767.f / static_cast<float>(peak);
    for (uint32_t i = 0; i < n; ++i)
        s[i] = scaleSample(s[i], gain);
}

void fadeOutSample(int16_t* s, uint32_t n) {
    if (n < kFadeFrames) return;
    float factor = 1.f;
    const float step = 1.f / static_cast<float>(kFadeFrames);
    for (uint32_t i = n - kFadeFrames; i < n; ++i) {
        s[i] = scaleSample(s[i], factor);
        factor -= step;
    }
}

void makeSeamlessLoop(int16_t* s, uint32_t n, int16_t* w) {
    const uint32_t h = n / 2;
    if (h == 0) return;  // fewer than two samples: no window to build
    for (uint32_t i = 0; i < h; ++i)
        w[i] = static_cast<int16_t>(static_cast<int64_t>(s[i]) * i / h);
    for (uint32_t i = h; i < n; ++i) {
        const double weight = 1.0 - static_cast<double>(i - h) / static_cast<double>(h);
        w[i] = static_cast<int16_t>(static_cast<int32_t>(s[i] * weight));
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t j = h + i;
        if (j >= n) j -= n;
        s[i] = static_cast<int16_t>(w[j] / 2 + w[i] / 2);
    }
}

LoadedSample loadRawSample(const std::string& path, bool looped) {
    LoadedSample out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 2 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return out;
    }
    uint64_t frames = static_cast<uint64_t>(size) / 2;  // a trailing odd byte is ignored
    if (frames > kMaxSampleFrames) frames = kMaxSampleFrames;

    std::unique_ptr<int16_t[]> data(new (std::nothrow) int16_t[frames]);
    if (!data) {
        std::fclose(f);
        return out;
    }
    // Little-endian 16-bit words, 1024 at a time.
    uint32_t n = 0;
    unsigned char buf[2048];
    while (n < frames) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(1024, frames - n));
        const std::size_t got = std::fread(buf, 2, want, f);
        for (std::size_t i = 0; i < got; ++i)
            data[n + i] = static_cast<int16_t>(static_cast<uint16_t>(buf[2 * i] | (buf[2 * i + 1] << 8)));
        n += static_cast<uint32_t>(got);
        if (got < want) break;
    }
    std::fclose(f);
    if (n == 0) return out;

    normaliseSample(data.get(), n);
    if (!looped) {
        fadeOutSample(data.get(), n);
    } else {
        // The renderer wraps after playLength = n - 3 samples (it reads one
        // beyond the current one), so the loop is made seamless over exactly
        // those samples and the three after them repeat its start: the wrap
        // then lands where the loop joins, with no skipped samples.
        const uint32_t period = playLengthFor(n);
        std::unique_ptr<int16_t[]> scratch(new (std::nothrow) int16_t[n]);
        if (scratch && period > 0) {
            makeSeamlessLoop(data.get(), period, scratch.get());
            for (uint32_t k = 0; k < 3; ++k) data[period + k] = data[k];
        }
    }
    out.frames = n;
    out.samples = std::shared_ptr<const int16_t[]>(std::move(data));
    return out;
}

}  // namespace ivorel
