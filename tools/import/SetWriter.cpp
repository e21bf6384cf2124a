#include "tools/import/SetWriter.h"

#include <samplerate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <thread>

#include "core/base/FileRead.h"
#include "engine/SampleSetFormat.h"
#include "tools/import/Installation.h"

namespace import {
namespace {

constexpr double kSilentDb = 96.0;  // below this under the peak, a 16-bit sample holds nothing

// Converts mono audio by ratio, output rate over input rate. The result is empty when the
// converter reports an error, which installSet later turns down as too short.
std::vector<float> resample(const float* in, std::size_t n, double ratio) {
    if (ratio == 1.0) return std::vector<float>(in, in + n);
    std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(n) * ratio)) + 64);
    SRC_DATA d{};
    d.data_in = in;
    d.input_frames = static_cast<long>(n);
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size());
    d.src_ratio = ratio;
    if (src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 1) != 0) return {};
    out.resize(static_cast<std::size_t>(d.output_frames_gen));
    return out;
}

// The raw samples of the sets an installation lists (each in the folder of
// its set's name), by size, to find one with given bytes.
class ExistingSamples {
public:
    ExistingSamples(const std::string& folder, const std::vector<std::string>& sets) {
        for (const std::string& set : sets) {
            const std::string dir = folder + "/" + set;
            DIR* d = ::opendir(dir.c_str());
            if (!d) continue;
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n.size() < 5 || n.compare(n.size() - 4, 4, ".raw") != 0) continue;
                struct stat st;
                const std::string path = dir + "/" + n;
                if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    bySize_.emplace(static_cast<std::size_t>(st.st_size), path);
            }
            ::closedir(d);
        }
    }
    // A file holding these samples (16-bit little-endian), or null.
    const std::string* find(const std::vector<int16_t>& pcm) const {
        const auto [from, to] = bySize_.equal_range(pcm.size() * 2);
        if (from == to) return nullptr;
        std::vector<uint8_t> bytes(pcm.size() * 2);
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            const uint16_t u = static_cast<uint16_t>(pcm[i]);
            bytes[2 * i] = static_cast<uint8_t>(u & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(u >> 8);
        }
        std::vector<uint8_t> other(bytes.size());
        for (auto it = from; it != to; ++it) {
            std::ifstream f(it->second, std::ios::binary);
            if (f.read(reinterpret_cast<char*>(other.data()), static_cast<std::streamsize>(other.size())) &&
                other == bytes)
                return &it->second;
        }
        return nullptr;
    }

private:
    std::multimap<std::size_t, std::string> bySize_;
};

}  // namespace

std::vector<int16_t> renderZone(SourceZone& z, double* peakOut, WrittenLoop* keptLoop) {
    const SourceAudio& a = *z.audio;
    const bool keep = keptLoop != nullptr;  // an extended set: the loop stays a loop
    if (keptLoop) *keptLoop = WrittenLoop{};
    // An extended set keeps a source of up to 44.1 kHz at its own rate: the
    // zone's tune plays it at its pitch, its loop stays whole frames, and the
    // set is no larger than the source. Faster sources are resampled.
    double ratio = kOutputRate / a.rate;
    if (keep && ratio >= 1.0) {
        z.tune += 12.0 * std::log2(a.rate / kOutputRate);
        ratio = 1.0;
    }
    std::vector<float> out;
    std::size_t loopLength = 0;  // in output frames
    bool looped = false;
    if (z.loop && z.loopEnd > z.loopStart && z.loopEnd <= a.frames.size()) {
        if (keep && ratio == 1.0) {
            // At its own rate: the source up to the loop's end, as it is.
            out.assign(a.frames.begin(), a.frames.begin() + static_cast<std::ptrdiff_t>(z.loopEnd));
            *keptLoop = {static_cast<std::size_t>(z.loopStart), static_cast<std::size_t>(z.loopEnd)};
            looped = true;
        } else {
            // Resample by a ratio that turns the loop into a whole number of output
            // frames, so that repeating it is seamless; the tune makes up the
            // difference to 44.1 kHz exactly.
            const double L = static_cast<double>(z.loopEnd - z.loopStart);
            const double Lout = std::max(1.0, std::round(L * ratio));
            const double q = Lout / L;
            // Source: everything up to the loop's end, then the loop repeated far
            // enough for the resampler's filter to settle inside it.
            // The repeated loop is taken from 2048 frames past the loop start, where
            // the resampler's filter no longer reaches back into the attack.
            const std::size_t margin = 2048;
            const std::size_t A = static_cast<std::size_t>(std::ceil(static_cast<double>(z.loopStart) * q)) + margin;
            const double needSource = (static_cast<double>(A) + Lout + margin) / q;
            std::vector<float> src(a.frames.begin(), a.frames.begin() + static_cast<std::ptrdiff_t>(z.loopEnd));
            while (static_cast<double>(src.size()) < needSource)
                src.insert(src.end(), a.frames.begin() + static_cast<std::ptrdiff_t>(z.loopStart),
                           a.frames.begin() + static_cast<std::ptrdiff_t>(z.loopEnd));
            std::vector<float> r = resample(src.data(), src.size(), q);
            if (r.size() >= A + static_cast<std::size_t>(Lout)) {
                looped = true;
                loopLength = static_cast<std::size_t>(Lout);
                z.tune += 12.0 * std::log2(q / ratio);
                if (keep) {
                    out.assign(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(A + loopLength));
                    *keptLoop = {A, A + loopLength};
                } else {
                    const std::size_t total =
                        std::max<std::size_t>(A + loopLength, static_cast<std::size_t>(kHeldSeconds * kOutputRate));
                    out.reserve(total);
                    out.assign(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(A + loopLength));
                    while (out.size() < total) {
                        const std::size_t take = std::min(loopLength, total - out.size());
                        out.insert(out.end(), r.begin() + static_cast<std::ptrdiff_t>(A),
                                   r.begin() + static_cast<std::ptrdiff_t>(A + take));
                    }
                }
            }
        }
    }
    if (!looped) out = resample(a.frames.data(), a.frames.size(), ratio);

    // Bake the volume envelope: a linear attack, a hold, then a fall of
    // 100 dB per decay time until the sustain level. An extended set plays
    // the envelope as the zone's own instead and keeps the whole sample
    // (zones of other envelopes may share it).
    const BakedEnvelope& e = z.envelope;
    const bool decays = e.sustainDb > 0.0 && e.decay > 0.0;
    std::size_t end = out.size();
    for (std::size_t i = 0; i < out.size() && !keep; ++i) {
        const double t = static_cast<double>(i) / kOutputRate;
        double g = 1.0;
        if (t < e.attack)
            g = t / e.attack;
        else if (decays && t > e.attack + e.hold) {
            const double db = std::min(e.sustainDb, 100.0 * (t - e.attack - e.hold) / e.decay);
            if (db >= kSilentDb) {
                end = i;
                break;
            }
            g = std::pow(10.0, -db / 20.0);
        }
        out[i] = static_cast<float>(out[i] * g);
    }
    out.resize(end);
    double peak = 0.0;
    for (float v : out) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    // Written at full scale: the sample library normalises every sample to
    // its peak anyway, and the zone gain carries the level. A 24-bit or
    // float source so keeps 16 bits below its own peak, however quiet it is.
    std::vector<int16_t> pcm(out.size());
    const double g = peak > 0.0 ? 32767.0 / peak : 0.0;
    for (std::size_t i = 0; i < out.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::clamp<long>(std::lround(out[i] * g), -32767, 32767));
    if (peakOut) *peakOut = peak;
    return pcm;
}

namespace {
// Numbers for the descriptor's rule words: short and exact enough.
std::string decimal(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}
}  // namespace

std::string zoneRules(const SourceZone& z, const WrittenLoop& loop) {
    std::string r;
    auto word = [&](const std::string& w) {
        if (!r.empty()) r += ' ';
        r += w;
    };
    if (loop.end > loop.start) word("loop=" + std::to_string(loop.start) + "," + std::to_string(loop.end));
    if (z.seqLength > 1 && z.seqPosition >= 1 && z.seqPosition <= z.seqLength)
        word("seq=" + std::to_string(z.seqLength) + "," + std::to_string(z.seqPosition));
    if (z.randLow > 0.0 || z.randHigh < 1.0)
        word("rand=" + decimal(std::clamp(z.randLow, 0.0, 1.0)) + "," + decimal(std::clamp(z.randHigh, 0.0, 1.0)));
    if (z.releaseTrigger) word("trigger=release");
    if (z.group) word("group=" + std::to_string(z.group));
    if (z.offBy) word("offby=" + std::to_string(z.offBy));
    const BakedEnvelope& e = z.envelope;
    if (e.attack > 0.002 || e.hold > 0.002 || (e.sustainDb > 0.0 && e.decay > 0.0))
        word("env=" + decimal(std::min(e.attack, 3600.0)) + "," + decimal(std::min(e.hold, 3600.0)) + "," +
             decimal(std::min(e.decay, 3600.0)) + "," +
             decimal(e.decay > 0.0 ? std::clamp(e.sustainDb, 0.0, 144.0) : 0.0));
    // The velocity curve: the source's own points, or (velocity / 127)^2 at
    // points close enough for lines between them (within 0.3 dB from 32 on).
    std::string curve;
    if (!z.velocityCurve.empty()) {
        for (const auto& [v, level] : z.velocityCurve) {
            if (!curve.empty()) curve += ',';
            curve += std::to_string(std::clamp(v, 0, 127)) + ":" + decimal(std::clamp(level, 0.0, 8.0));
        }
    } else {
        for (int v : {0, 4, 8, 12, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 127}) {
            if (!curve.empty()) curve += ',';
            curve += std::to_string(v) + ":" + decimal((v / 127.0) * (v / 127.0));
        }
    }
    word("velcurve=" + curve);
    return r;
}

SetList readSetList(const std::string& folder) {
    SetList l;
    const std::string path = folder + "/sf.txt";
    // Read without waiting: a FIFO or folder in its place is refused.
    if (ivorel::pathKind(path) != ivorel::PathKind::Missing && !ivorel::readRegularFile(path, kMaxListBytes, l.text)) {
        l.text.clear();
        l.unreadable = true;
    }
    std::size_t open = std::string::npos;
    for (std::size_t i = 0; i < l.text.size(); ++i) {
        if (l.text[i] == '<') {
            if (open != std::string::npos) l.malformed = true;
            open = i;
        } else if (l.text[i] == '>') {
            if (open == std::string::npos) {
                l.malformed = true;
                continue;
            }
            l.names.push_back(l.text.substr(open + 1, i - open - 1));
            open = std::string::npos;
        }
    }
    if (open != std::string::npos) l.malformed = true;
    return l;
}

std::string sanitiseName(const std::string& name) {
    std::string s;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        s += (std::isalnum(u) || c == ' ' || c == '-' || c == '_' || c == '.' || c == '+' || c == '(' || c == ')')
                 ? c
                 : '_';
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    while (!s.empty() && (s.front() == ' ' || s.front() == '.')) s.erase(s.begin());
    if (s.size() > 48) s.resize(48);
    return s;
}

std::string descriptorText(const std::string& title, const std::vector<WrittenZone>& zones, bool extended) {
    ivorel::DescriptorText d;
    d.extended = extended;
    d.title = title;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const WrittenZone& z = zones[i];
        ivorel::DescriptorRecord r;
        r.file1.name = z.file;
        r.file1.lengthHint = std::to_string(z.frames);
        r.keyLow = std::to_string(z.keyLow + 12);  // key numbers: MIDI note + 12
        r.keyHigh = std::to_string(z.keyHigh + 12);
        r.velocityLow = std::to_string(z.velLow);
        r.velocityHigh = std::to_string(z.velHigh);
        r.gainLeft = ivorel::fixedDecimal(z.gainLeft, 6);
        r.gainRight = ivorel::fixedDecimal(z.gainRight, 6);
        r.pitchOffset = ivorel::fixedDecimal(z.pitchOffset, 1);
        r.tune = ivorel::fixedDecimal(z.tune, 6);
        d.records.push_back(std::move(r));
        if (extended && !z.rules.empty()) d.rules.push_back({i, z.rules});
    }
    return ivorel::writeDescriptor(d);
}

// Compares each zone with those kept so far; the first of a group keeps its place and takes in the
// others. Layers 0..63 and 64..127 become 0..127, and a gap between layers is covered too.
bool mergeVelocityLayers(std::vector<SourceZone>& zones) {
    auto same = [](const SourceZone& a, const SourceZone& b) {
        return a.audioKey == b.audioKey && a.loop == b.loop && a.loopStart == b.loopStart && a.loopEnd == b.loopEnd &&
               a.keyLow == b.keyLow && a.keyHigh == b.keyHigh && a.rootKey == b.rootKey && a.tune == b.tune &&
               a.pan == b.pan;
    };
    std::vector<SourceZone> merged;
    for (SourceZone& z : zones) {
        auto it = std::find_if(merged.begin(), merged.end(), [&](const SourceZone& m) { return same(m, z); });
        if (it == merged.end()) {
            merged.push_back(std::move(z));
            continue;
        }
        // Must run before velHigh is widened below, or the comparison could no longer succeed.
        if (z.velHigh > it->velHigh) {  // the loudest layer sets the level and the envelope
            it->gain = z.gain;
            it->envelope = z.envelope;
        }
        it->velLow = std::min(it->velLow, z.velLow);
        it->velHigh = std::max(it->velHigh, z.velHigh);
    }
    const bool changed = merged.size() != zones.size();
    zones = std::move(merged);
    return changed;
}

namespace {

// What the request itself allows, before the installation is looked at.
// Merges velocity layers when asked or when there are too many zones.
bool checkRequest(std::vector<SourceZone>& zones, const InstallOptions& o, std::string& error) {
    if (o.name.empty()) {
        error = "the set needs a name (--name)";
        return false;
    }
    if (zones.empty()) {
        error = "nothing to import: no zone has a sample";
        return false;
    }
    const std::size_t limit = static_cast<std::size_t>(o.extended ? kMaxExtendedSetZones : kMaxSetZones);
    if (o.mergeVelocityLayers || zones.size() > limit) {
        const std::size_t before = zones.size();
        if (mergeVelocityLayers(zones) && zones.size() <= limit && o.notes)
            o.notes->push_back(std::to_string(before) +
                               " zones: velocity layers that play the same sample merged into " +
                               std::to_string(zones.size()) + " (the program's Velo sets the velocity response)");
    }
    if (zones.size() > limit) {
        error = std::to_string(zones.size()) + " zones; a sample set holds at most " + std::to_string(limit);
        return false;
    }
    return true;
}

// Locks the installation, removes what killed imports left and checks that
// the set can go in: the list is sound and not full, the name is free. On
// success the lock is held, `list` is the current list and `newList` the
// text of sf.txt with the set appended. `toldWaiting` keeps the user from
// being told twice that another import holds the folder.
bool lockAndCheck(const InstallOptions& o, InstallationLock& lock, SetList& list, std::string& newList,
                  bool& toldWaiting, std::string& error) {
    struct stat st;
    if (::stat(o.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "installation folder " + o.folder + " does not exist";
        return false;
    }
    auto onWait = [&] {
        if (o.waiting && !toldWaiting) o.waiting("waiting for another import into " + o.folder + " to finish");
        toldWaiting = true;
    };
    if (!lock.lock(o.folder, o.lockWaitSeconds, onWait, error)) return false;
    list = readSetList(o.folder);
    if (list.unreadable) {
        error = o.folder + "/sf.txt is not a readable regular file; not changed";
        return false;
    }
    if (list.malformed) {
        error = o.folder + "/sf.txt is malformed (its \"<\" and \">\" do not pair up); not changed";
        return false;
    }
    for (const std::string& gone : removeDeadImports(o.folder, list.names))
        if (o.notes) o.notes->push_back("removed " + gone + ", left by an import that did not finish");
    if (list.names.size() >= static_cast<std::size_t>(kMaxSets)) {
        error = "the set list is full (" + std::to_string(kMaxSets) + " sets)";
        return false;
    }
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const std::string& n : list.names)
        if (lower(n) == lower(o.name)) {
            error = "a sample set named \"" + o.name + "\" is already installed";
            return false;
        }
    for (const std::string& path : {o.folder + "/" + o.name + ".SF.txt", o.folder + "/" + o.name})
        if (pathPresent(path)) {
            error = "\"" + o.name + "\" clashes with " + path + ", which already exists";
            return false;
        }
    newList = list.text + (list.text.empty() || list.text.back() == '\n' ? "" : "\n") + "<" + o.name + ">\n";
    if (newList.size() > 32768) {
        error = "sf.txt would grow beyond the 32768 bytes the instrument reads";
        return false;
    }
    return true;
}

// The distinct samples of a set (zones with the same audio, loop, envelope
// and tune share one file), rendered side by side.
struct RenderedSamples {
    std::vector<int> fileOf;             // per zone: its sample
    std::vector<std::size_t> firstZone;  // per sample: the first zone that plays it
    std::vector<std::vector<int16_t>> pcm;
    std::vector<double> peaks, tunes;
    std::vector<WrittenLoop> loops;  // per sample: where it loops, in an extended set
};

bool renderSamples(const std::vector<SourceZone>& zones, int threads, bool extended, RenderedSamples& r,
                   std::string& error) {
    r.fileOf.assign(zones.size(), -1);
    {
        std::map<std::string, int> seen;
        for (std::size_t i = 0; i < zones.size(); ++i) {
            const SourceZone& z = zones[i];
            char k[256];
            // An extended set bakes no envelope: layers of one sample at other
            // levels and envelopes share its file.
            const BakedEnvelope e = extended ? BakedEnvelope{} : z.envelope;
            std::snprintf(k, sizeof k, "|%d|%llu|%llu|%.9g|%.9g|%.9g|%.9g|%.9g", z.loop ? 1 : 0,
                          static_cast<unsigned long long>(z.loopStart), static_cast<unsigned long long>(z.loopEnd),
                          e.attack, e.hold, e.decay, e.sustainDb, z.tune);
            const std::string key = z.audioKey + k;
            auto it = seen.find(key);
            if (it == seen.end()) {
                it = seen.emplace(key, static_cast<int>(r.firstZone.size())).first;
                r.firstZone.push_back(i);
            }
            r.fileOf[i] = it->second;
        }
    }
    r.pcm.assign(r.firstZone.size(), {});
    r.peaks.assign(r.firstZone.size(), 0.0);
    r.tunes.assign(r.firstZone.size(), 0.0);
    r.loops.assign(r.firstZone.size(), WrittenLoop{});
    {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t f; (f = next.fetch_add(1)) < r.firstZone.size();) {
                SourceZone z = zones[r.firstZone[f]];
                r.pcm[f] = renderZone(z, &r.peaks[f], extended ? &r.loops[f] : nullptr);
                r.tunes[f] = z.tune;
            }
        };
        std::vector<std::thread> pool;
        const int n = std::max(1, std::min<int>(threads, static_cast<int>(r.firstZone.size())));
        for (int t = 0; t < n; ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
    }
    for (std::size_t f = 0; f < r.pcm.size(); ++f) {
        if (r.pcm[f].size() < 4) {
            error = "a sample of zone " + std::to_string(r.firstZone[f] + 1) + " is too short (" +
                    std::to_string(r.pcm[f].size()) + " frames at 44.1 kHz)";
            return false;
        }
        if (r.pcm[f].size() > (1u << 24)) {
            error =
                "a sample of zone " + std::to_string(r.firstZone[f] + 1) + " is longer than 2^24 frames (6.3 minutes)";
            return false;
        }
    }
    return true;
}

// The descriptor's zones: ranges, gains with the loudest zone at unit gain,
// pitch and the files.
std::vector<WrittenZone> describeZones(const std::vector<SourceZone>& zones, const RenderedSamples& r,
                                       const std::string& name, bool extended) {
    std::vector<WrittenZone> written(zones.size());
    double loudest = 0.0;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const SourceZone& z = zones[i];
        WrittenZone& w = written[i];
        const int f = r.fileOf[i];
        char file[64];
        std::snprintf(file, sizeof file, "/z%03d", f);
        w.file = name + file;
        w.keyLow = std::clamp(z.keyLow, 0, 127);
        w.keyHigh = std::clamp(z.keyHigh, 0, 127);
        w.velLow = std::clamp(z.velLow, 0, 127);
        w.velHigh = std::clamp(z.velHigh, 0, 127);
        const double g = z.gain * r.peaks[static_cast<std::size_t>(f)];
        // A stereo channel plays on its own side only; the pan balances the pair.
        w.gainLeft = z.channel == 2 ? 0.f : static_cast<float>(g * std::min(1.0, 1.0 - z.pan));
        w.gainRight = z.channel == 1 ? 0.f : static_cast<float>(g * std::min(1.0, 1.0 + z.pan));
        if (extended) w.rules = zoneRules(z, r.loops[static_cast<std::size_t>(f)]);
        loudest = std::max({loudest, static_cast<double>(w.gainLeft), static_cast<double>(w.gainRight)});
        w.pitchOffset = static_cast<float>(60 - z.rootKey);
        w.tune = static_cast<float>(r.tunes[static_cast<std::size_t>(f)]);
        w.frames = r.pcm[static_cast<std::size_t>(f)].size();
    }
    // The loudest zone at unit gain, the others in proportion.
    if (loudest > 0.0)
        for (WrittenZone& w : written) {
            w.gainLeft = static_cast<float>(w.gainLeft / loudest);
            w.gainRight = static_cast<float>(w.gainRight / loudest);
        }
    return written;
}

}  // namespace

int installSet(std::vector<SourceZone> zones, const InstallOptions& o, std::string& error,
               std::vector<WrittenZone>* writtenOut) {
    if (!checkRequest(zones, o, error)) return -1;
    SetList list;
    std::string newList;
    InstallationLock lock;
    bool toldWaiting = false;
    // A first look refuses before the samples are rendered (seconds for a
    // large preset); the lock is not held meanwhile, so other imports go on.
    if (!lockAndCheck(o, lock, list, newList, toldWaiting, error)) return -1;
    lock.unlock();
    RenderedSamples rendered;
    if (!renderSamples(zones, o.threads, o.extended, rendered, error)) return -1;
    std::vector<WrittenZone> written = describeZones(zones, rendered, o.name, o.extended);
    const std::string descriptor = descriptorText(o.name, written, o.extended);

    // Everything from reading sf.txt to replacing it happens under the lock,
    // so that concurrent imports get different numbers and lose nothing.
    if (!lockAndCheck(o, lock, list, newList, toldWaiting, error)) return -1;
    // A sample another set of the installation already holds (presets of one
    // SoundFont share many) is hard-linked rather than written again.
    std::vector<std::string> linkFrom(rendered.pcm.size());
    {
        const ExistingSamples existing(o.folder, list.names);
        for (std::size_t f = 0; f < rendered.pcm.size(); ++f)
            if (const std::string* same = existing.find(rendered.pcm[f])) linkFrom[f] = *same;
    }
    StagedSet staged;
    if (!stageSet(o.folder, o.name, rendered.pcm, descriptor, newList, o.syncToDisk, staged, error, &linkFrom))
        return -1;
    if (!commitSet(staged, error, o.afterStep)) return -1;
    if (writtenOut) *writtenOut = std::move(written);
    return static_cast<int>(list.names.size());
}

}  // namespace import
