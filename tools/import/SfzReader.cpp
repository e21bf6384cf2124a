#include "tools/import/SfzReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "tools/import/AudioFile.h"

namespace import {
namespace {

const std::set<std::string> kKnownOpcodes = {"sample", "lokey", "hikey", "key", "lovel", "hivel", "pitch_keycenter",
                                             "tune", "transpose", "volume", "pan", "loop_mode", "default_path",
                                             "loop_start", "loop_end", "loopstart", "loopend", "seq_length",
                                             "seq_position", "lorand", "hirand", "trigger", "group", "off_by",
                                             "amp_veltrack"};
// amp_velcurve_1 .. amp_velcurve_127 (and _0): points of the velocity curve.
bool isVelcurveOpcode(const std::string& name, int* velocity = nullptr) {
    const std::string prefix = "amp_velcurve_";
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 3)
        return false;
    int v = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
        v = v * 10 + (name[i] - '0');
    }
    if (v > 127) return false;
    if (velocity) *velocity = v;
    return true;
}
enum Level { kControl, kGlobal, kMaster, kGroup, kRegion, kLevels };

struct Parser {
    const IncludeReader& include;
    SfzParse& out;
    std::string& error;
    std::set<std::string> ignored;
    std::vector<std::string> open;  // files being read, outermost first
    int includes = 0;               // files included so far
    Opcodes levels[kLevels];
    int current = -1;   // level the opcodes go to, -1 before the first header
    bool inRegion = false;

    void endRegion() {
        if (!inRegion) return;
        SfzRegion r;
        for (int l = 0; l < kLevels; ++l)
            for (const auto& kv : levels[l]) r.opcodes[kv.first] = kv.second;
        out.regions.push_back(std::move(r));
        inRegion = false;
    }

    void header(const std::string& h) {
        endRegion();
        int level = -1;
        if (h == "control") level = kControl;
        else if (h == "global") level = kGlobal;
        else if (h == "master") level = kMaster;
        else if (h == "group") level = kGroup;
        else if (h == "region") level = kRegion;
        if (level < 0) {
            ignored.insert("<" + h + ">");
            current = -2;  // opcodes of unknown headers are dropped
            return;
        }
        // A header clears itself and every level inside it; <control> stands apart.
        if (level == kControl) levels[kControl].clear();
        else
            for (int l = level; l < kLevels; ++l) levels[l].clear();
        current = level;
        inRegion = level == kRegion;
    }

    void opcode(const std::string& name, const std::string& value) {
        if (current == -2) return;
        if (!kKnownOpcodes.count(name) && !isVelcurveOpcode(name)) {
            ignored.insert(name);
            return;
        }
        levels[current < 0 ? kGlobal : current][name] = value;
    }

    bool run(const std::string& text, const std::string& name) {
        if (open.size() >= 16) {
            error = "SFZ includes nest deeper than 16 files at " + name;
            return false;
        }
        if (std::find(open.begin(), open.end(), name) != open.end()) {
            error = "SFZ file " + name + " includes itself";
            return false;
        }
        open.push_back(name);
        const std::size_t n = text.size();
        std::size_t i = 0;
        auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (i < n) {
            const char c = text[i];
            if (isSpace(c)) {
                ++i;
            } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
                while (i < n && text[i] != '\n') ++i;
            } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
                const std::size_t e = text.find("*/", i + 2);
                i = e == std::string::npos ? n : e + 2;
            } else if (c == '<') {
                const std::size_t e = text.find('>', i);
                if (e == std::string::npos) {
                    error = name + ": header without \">\"";
                    return false;
                }
                header(text.substr(i + 1, e - i - 1));
                i = e + 1;
            } else if (c == '#') {
                std::size_t e = i;
                while (e < n && !isSpace(text[e])) ++e;
                const std::string directive = text.substr(i, e - i);
                if (directive == "#include") {
                    const std::size_t q1 = text.find('"', e);
                    const std::size_t nl = text.find('\n', e);
                    const std::size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
                    if (q1 == std::string::npos || q2 == std::string::npos || (nl != std::string::npos && q2 > nl)) {
                        error = name + ": #include without a quoted file name";
                        return false;
                    }
                    std::string file = text.substr(q1 + 1, q2 - q1 - 1);
                    std::replace(file.begin(), file.end(), '\\', '/');
                    std::string inner;
                    if (++includes > 256) {
                        error = name + ": more than 256 included files";
                        return false;
                    }
                    if (!include || !include(file, inner)) {
                        error = name + ": cannot read the included file " + file;
                        return false;
                    }
                    if (!run(inner, file)) return false;
                    i = q2 + 1;
                } else {
                    ignored.insert(directive);
                    while (i < n && text[i] != '\n') ++i;
                }
            } else {
                // opcode=value; a value ends at the line's end or where the next
                // opcode begins (sample paths may hold spaces).
                std::size_t eq = i;
                while (eq < n && text[eq] != '=' && !isSpace(text[eq]) && text[eq] != '<') ++eq;
                if (eq >= n || text[eq] != '=') {
                    error = name + ": text \"" + text.substr(i, std::min<std::size_t>(eq - i, 40)) +
                            "\" is neither a header nor an opcode";
                    return false;
                }
                const std::string key = text.substr(i, eq - i);
                std::size_t v = eq + 1, end = v;
                while (end < n && text[end] != '\n' && text[end] != '\r' && text[end] != '<' &&
                       !(text[end] == '/' && end + 1 < n && (text[end + 1] == '/' || text[end + 1] == '*'))) {
                    if (isSpace(text[end])) {
                        // does an opcode name followed by "=" start after this space?
                        std::size_t k = end;
                        while (k < n && (text[k] == ' ' || text[k] == '\t')) ++k;
                        std::size_t m = k;
                        while (m < n && (std::isalnum(static_cast<unsigned char>(text[m])) || text[m] == '_')) ++m;
                        if (m > k && m < n && text[m] == '=') break;
                        if (key != "sample" && key != "default_path") break;
                    }
                    ++end;
                }
                std::string value = text.substr(v, end - v);
                while (!value.empty() && isSpace(value.back())) value.pop_back();
                opcode(key, value);
                i = end;
            }
        }
        open.pop_back();
        return true;
    }
};

// Key number from an opcode value: a MIDI number or a note name.
int keyValue(const Opcodes& o, const char* name, int fallback) {
    auto it = o.find(name);
    if (it == o.end()) return fallback;
    const int k = parseNoteName(it->second);
    return k >= 0 ? k : fallback;
}
double number(const Opcodes& o, const char* name, double fallback) {
    auto it = o.find(name);
    if (it == o.end()) return fallback;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    return end != it->second.c_str() && std::isfinite(v) ? v : fallback;
}
std::string text(const Opcodes& o, const char* name) {
    auto it = o.find(name);
    return it == o.end() ? std::string() : it->second;
}

}  // namespace

bool parseSfz(const std::string& text, const std::string& name, const IncludeReader& include, SfzParse& out,
              std::string& error) {
    out = SfzParse{};
    Parser p{include, out, error, {}, {}, 0, {}, -1, false};
    if (!p.run(text, name)) return false;
    p.endRegion();
    for (const std::string& s : p.ignored) out.ignored.push_back(s);
    return true;
}

bool sfzZones(const SfzParse& parsed, const std::string& folder, ImportResult& out, std::string& error) {
    if (parsed.regions.size() > 4096) {  // far more than a set holds: refused before any file is read
        error = "the SFZ has " + std::to_string(parsed.regions.size()) + " regions; a sample set holds at most 2048 zones";
        return false;
    }
    struct File {
        std::shared_ptr<const SourceAudio> left, right;  // right: null for a mono file
        FileLoop loop;
    };
    std::map<std::string, File> files;
    std::set<std::string> ignored;
    for (const SfzRegion& r : parsed.regions) {
        const Opcodes& o = r.opcodes;
        std::string sample = text(o, "default_path") + text(o, "sample");
        if (text(o, "sample").empty()) {
            error = "an SFZ region has no sample";
            return false;
        }
        std::replace(sample.begin(), sample.end(), '\\', '/');
        const std::string path = !sample.empty() && sample[0] == '/' ? sample : folder + "/" + sample;
        auto found = files.find(path);
        if (found == files.end()) {
            auto audio = std::make_shared<SourceAudio>();
            auto right = std::make_shared<SourceAudio>();
            FileLoop loop;
            std::string why;
            if (!readAudioFile(path, *audio, loop, why, right.get())) {
                error = "sample " + sample + " of the SFZ: " + why;
                return false;
            }
            File f{audio, right->frames.empty() ? nullptr : right, loop};
            found = files.emplace(path, std::move(f)).first;
        }
        const std::shared_ptr<const SourceAudio>& audio = found->second.left;
        const std::shared_ptr<const SourceAudio>& rightAudio = found->second.right;
        const FileLoop& fileLoop = found->second.loop;
        SourceZone z;
        const int key = keyValue(o, "key", -1);
        z.keyLow = keyValue(o, "lokey", key >= 0 ? key : 0);
        z.keyHigh = keyValue(o, "hikey", key >= 0 ? key : 127);
        z.rootKey = keyValue(o, "pitch_keycenter", key >= 0 ? key : fileLoop.rootKey >= 0 ? fileLoop.rootKey : 60);
        z.velLow = std::clamp(static_cast<int>(number(o, "lovel", 0)), 0, 127);
        z.velHigh = std::clamp(static_cast<int>(number(o, "hivel", 127)), 0, 127);
        if (z.keyLow > z.keyHigh || z.velLow > z.velHigh) continue;  // a region no note reaches
        z.tune = number(o, "transpose", 0) + number(o, "tune", 0) / 100.0;
        z.gain = std::pow(10.0, std::clamp(number(o, "volume", 0), -144.0, 24.0) / 20.0);
        z.pan = std::clamp(number(o, "pan", 0), -100.0, 100.0) / 100.0;
        const std::string mode = text(o, "loop_mode");
        if (mode == "one_shot") ignored.insert("loop_mode=one_shot (the note-off still ends the note)");
        if (mode == "loop_sustain") ignored.insert("loop_mode=loop_sustain (the loop goes on after the note-off)");
        const bool wantLoop = mode == "loop_continuous" || mode == "loop_sustain" || (mode.empty() && fileLoop.present);
        if (wantLoop) {
            double ls = number(o, "loop_start", number(o, "loopstart", fileLoop.present ? double(fileLoop.start) : -1));
            double le = number(o, "loop_end", number(o, "loopend", fileLoop.present ? double(fileLoop.end) - 1 : -1));
            // SFZ loop ends name the loop's last frame.
            if (ls >= 0 && le > ls && le < static_cast<double>(audio->frames.size())) {
                z.loop = true;
                z.loopStart = static_cast<uint64_t>(ls);
                z.loopEnd = static_cast<uint64_t>(le) + 1;
            }
        }
        // Play rules.
        const int seqLength = static_cast<int>(std::clamp(number(o, "seq_length", 1), 1.0, 1000000.0));
        const int seqPosition = static_cast<int>(std::clamp(number(o, "seq_position", 1), 1.0, 1000000.0));
        if (seqLength > 1 && seqPosition <= seqLength) z.seqLength = seqLength, z.seqPosition = seqPosition;
        z.randLow = std::clamp(number(o, "lorand", 0), 0.0, 1.0);
        z.randHigh = std::clamp(number(o, "hirand", 1), 0.0, 1.0);
        if (z.randLow >= z.randHigh) continue;  // a random layer no note reaches
        const std::string trigger = text(o, "trigger");
        if (trigger == "release") z.releaseTrigger = true;
        else if (!trigger.empty() && trigger != "attack") ignored.insert("trigger=" + trigger);
        z.group = static_cast<uint32_t>(std::clamp(number(o, "group", 0), 0.0, 4294967295.0));
        z.offBy = static_cast<uint32_t>(std::clamp(number(o, "off_by", 0), 0.0, 4294967295.0));
        // Velocity: level (velocity / 127)^(2 * amp_veltrack / 100), or the
        // amp_velcurve_N points (0 at 0 and 1 at 127 unless given).
        std::map<int, double> points;
        for (const auto& [name, value] : o) {
            int v = 0;
            if (isVelcurveOpcode(name, &v)) points[v] = std::clamp(number(o, name.c_str(), 0), 0.0, 1.0);
        }
        if (!points.empty()) {
            points.emplace(0, 0.0);
            points.emplace(127, 1.0);
            z.velocityCurve.assign(points.begin(), points.end());
        } else if (o.count("amp_veltrack")) {
            const double track = std::clamp(number(o, "amp_veltrack", 100), -100.0, 100.0) / 100.0;
            for (int v : {0, 4, 8, 12, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 127}) {
                const double x = v / 127.0;
                const double level = track >= 0 ? std::pow(x, 2 * track) : std::pow(1 - x, -2 * track);
                z.velocityCurve.emplace_back(v, v == 0 && track > 0 ? 0.0 : level);
            }
        }
        z.audio = audio;
        z.audioKey = path;
        if (rightAudio) {
            // A stereo file: a zone per channel, each on its own side.
            SourceZone right = z;
            z.channel = 1;
            right.channel = 2;
            right.audio = rightAudio;
            right.audioKey = path + "#right";
            out.zones.push_back(std::move(z));
            out.zones.push_back(std::move(right));
        } else {
            out.zones.push_back(std::move(z));
        }
    }
    for (const std::string& i : ignored) out.ignored.push_back(i);
    out.ignored.insert(out.ignored.end(), parsed.ignored.begin(), parsed.ignored.end());
    return true;
}

}  // namespace import
