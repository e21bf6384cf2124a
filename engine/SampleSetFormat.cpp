#include "engine/SampleSetFormat.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#if defined(__GLIBC__)
#include <locale.h>
#endif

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

namespace {

#if defined(__GLIBC__)
// Descriptors always use "." as the decimal point. Many hosts set the
// process's LC_NUMERIC from the user's language at start-up (toolkits do),
// and under a decimal-comma locale strtod would read "0.91" as 0 and
// silence the zone; the numbers are read in the C locale instead. Made
// when the module loads, so no load on the audio thread allocates it.
const locale_t cNumbers = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
#endif

double readDouble(const char* text) {
#if defined(__GLIBC__)
    if (cNumbers) return strtod_l(text, nullptr, cNumbers);
#endif
    return std::strtod(text, nullptr);
}

}  // namespace

float parseDecimal(const std::string& token) {
    const double v = readDouble(token.c_str());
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

// std::isspace without its call for the ASCII characters, which every
// locale classifies as the C locale does; other bytes ask the locale.
inline bool isSpace(unsigned char c) { return c < 0x80 ? c == ' ' || (c >= '\t' && c <= '\r') : std::isspace(c) != 0; }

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
        while (i < token.size() && isSpace(static_cast<unsigned char>(token[i]))) ++i;
        const std::size_t from = i;
        while (i < token.size() && !isSpace(static_cast<unsigned char>(token[i]))) ++i;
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

bool readDescriptorText(const std::string& path, std::string& text) {
    if (!readRegularFile(path, kDescriptorLimit, text)) return false;
    // An extended descriptor may be longer than an ordinary one.
    return text.size() < kDescriptorLimit || !isExtendedDescriptor(text) ||
           readRegularFile(path, kExtendedDescriptorLimit, text);
}

namespace {
// Appends what the open file holds from its position on, up to `limit`
// bytes of text in all. False when a read fails.
bool readOnUpTo(RegularFile& file, std::size_t limit, std::string& text) {
    char chunk[16384];
    while (text.size() < limit) {
        const std::size_t want = std::min(sizeof chunk, limit - text.size());
        const std::size_t got = file.read(chunk, want);
        text.append(chunk, got);
        if (got < want) break;
    }
    return !file.failed();
}
}  // namespace

bool loadDescriptorText(const std::string& path, std::shared_ptr<const char[]>& text, std::size_t& size) {
    text.reset();
    size = 0;
    RegularFile file;
    if (!file.open(path.c_str())) return false;
    const PreparedKey key{file.identity(), {Preparation::Text}};
    if (SharedText held = findPreparedText(key); held.text) {
        text = std::move(held.text);
        size = held.size;
        return true;
    }
    std::string read;
    if (!readOnUpTo(file, kDescriptorLimit, read)) return false;
    // An extended descriptor may be longer than an ordinary one.
    std::size_t limit = kDescriptorLimit;
    if (read.size() >= kDescriptorLimit && isExtendedDescriptor(read)) {
        limit = kExtendedDescriptorLimit;
        if (!readOnUpTo(file, limit, read)) return false;
    }
    if (read.empty()) return true;
    // Only a whole read is shared: a file that changed size while it was read
    // is not what its identity names.
    const bool whole = read.size() == std::min<uint64_t>(file.size(), limit);
    SharedText copy = publishPreparedText(read, key, whole);
    if (!copy.text) return false;
    text = std::move(copy.text);
    size = copy.size;
    return true;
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

// --- writing ---

std::string fixedDecimal(double value, int digits) {
    const int n = std::snprintf(nullptr, 0, "%.*f", digits, value);
    if (n <= 0) return std::string();
    std::string text(static_cast<std::size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", digits, value);
    return text;
}

namespace {
void token(std::string& out, const std::string& text) {
    out += '<';
    out += text;
    out += '>';
}

void fileTokens(std::string& out, const DescriptorFile& f) {
    token(out, f.name);
    token(out, f.looped);
    token(out, f.spare);
    token(out, f.lengthHint);
}
}  // namespace

std::string descriptorRecordText(const DescriptorRecord& r) {
    // layer count, file 1 (and file 2) with its triple, 12 ignored, ranges, gains and pitch, 3 ignored
    std::string t;
    token(t, r.layers);
    fileTokens(t, r.file1);
    if (parseInteger(r.layers) > 1) fileTokens(t, r.file2);
    t += "  ";
    for (int i = 0; i < 12; ++i) token(t, r.ignored);
    t += "  ";
    for (const std::string* v : {&r.keyLow, &r.keyHigh, &r.velocityLow, &r.velocityHigh}) token(t, *v);
    t += "  ";
    for (const std::string* v : {&r.gainLeft, &r.gainRight, &r.pitchOffset, &r.tune}) token(t, *v);
    t += "  ";
    for (int i = 0; i < 3; ++i) token(t, r.ignored);
    t += '\n';
    return t;
}

std::string writeDescriptor(const DescriptorText& d) {
    std::string t;
    if (d.extended) {
        t += kExtendedMark;
        t += '\n';
    }
    token(t, d.title);
    t += '\n';
    token(t, d.masterTuning);
    t += '\n';
    for (const DescriptorRecord& r : d.records) t += descriptorRecordText(r);
    if (d.endMark) t += "<<<end>\n";
    for (const DescriptorRules& r : d.rules) {
        token(t, "zone=" + std::to_string(r.zone) + " " + r.words);
        t += '\n';
    }
    return t;
}

}  // namespace ivorel
