/*
 * Turns SFZ text into sample zones in two passes. parseSfz runs a Parser over the text and its
 * includes; it keeps the opcodes of each header level and, when a region closes, merges the levels
 * into one flat opcode map for that region. sfzZones then takes those maps, loads each distinct
 * sample path once and turns the opcode text into clamped zone values, giving two zones for a
 * stereo file. The first pass reads no audio, and the second depends on the first having
 * succeeded. Size limits are checked along the way in both, and settings that are skipped end up
 * in a list of ignored names.
 */
#include "tools/import/SfzReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "tools/import/AudioFile.h"

namespace import {
namespace {

// Opcodes outside this list, other than velocity curve points, are dropped while parsing and
// reported as ignored. An opcode newly read in sfzZones must be added here too, or its value never
// gets there.
const std::set<std::string> kKnownOpcodes = {
    "sample",   "lokey",     "hikey",   "key",         "lovel",        "hivel",        "pitch_keycenter",
    "tune",     "transpose", "volume",  "pan",         "loop_mode",    "default_path", "loop_start",
    "loop_end", "loopstart", "loopend", "seq_length",  "seq_position", "lorand",       "hirand",
    "trigger",  "group",     "off_by",  "amp_veltrack"};
// amp_velcurve_1 .. amp_velcurve_127 (and _0): points of the velocity curve.
bool isVelcurveOpcode(const std::string& name, int* velocity = nullptr) {
    const std::string prefix = "amp_velcurve_";
    // At most three characters may follow the prefix, so the number built below stays under 1000
    // and cannot overflow.
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 3)
        return false;
    int v = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
        v = v * 10 + (name[i] - '0');
    }
    // Three digits can still give up to 999: amp_velcurve_064 is velocity 64, while
    // amp_velcurve_128 is refused and ends up among the ignored names.
    if (v > 127) return false;
    if (velocity) *velocity = v;
    return true;
}
constexpr uint64_t kMaxSourceFrames = uint64_t(1) << 28;  // 1 GiB of source audio as floats
// The order matters twice: endRegion copies the levels from first to last, so a later one
// overrides an earlier one, and header() clears a level together with those after it. kLevels is
// the array size.
enum Level { kControl, kGlobal, kMaster, kGroup, kRegion, kLevels };

// Limits that hold while parsing, so a small file that includes a large one
// many times, or a group of long values repeated in every region, is refused
// before it takes the memory it asks for.
constexpr std::size_t kMaxRegions = 4096;         // far more than a set holds (2048 zones)
constexpr std::size_t kMaxTextBytes = 32u << 20;  // the SFZ and all its includes together
constexpr std::size_t kMaxValueBytes = 4096;      // one opcode value (a path at most)
constexpr std::size_t kMaxOpcodeNameBytes = 64;
constexpr std::size_t kMaxRegionBytes = 64u << 20;  // the opcodes of all regions together
constexpr std::size_t kMaxIgnoredListed = 32;       // names listed as ignored; the rest are counted

// Line numbers for messages: counts the newlines up to a position that only
// moves forward.
struct LineCounter {
    const std::string& text;
    std::size_t pos = 0;
    int line = 1;
    // Counts just the newlines since the previous call, so a run of growing positions costs one
    // pass over the text in total. A smaller position starts again from the top, which is slower
    // but gives the right line.
    int at(std::size_t p) {
        p = std::min(p, text.size());
        if (p < pos) pos = 0, line = 1;
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(pos),
                                            text.begin() + static_cast<std::ptrdiff_t>(p), '\n'));
        pos = p;
        return line;
    }
};

// One Parser serves the main text and all its includes, so the levels, the current header and an
// open region carry over into an included file and back out of it. A region is stored when the
// next header arrives, so the caller must call endRegion() once more after run(). The three
// references must outlive the object.
struct Parser {
    Parser(const IncludeReader& i, SfzParse& o, std::string& e) : include(i), out(o), error(e) {}
    const IncludeReader& include;
    SfzParse& out;
    std::string& error;
    std::set<std::string> ignored;
    std::size_t ignoredBeyondList = 0;
    // Serves both the nesting limit and the check for a file that includes itself. Entries are
    // popped when a file ends well; after an error the whole parse is given up, so they are left.
    std::vector<std::string> open;  // files being read, outermost first
    int includes = 0;               // files included so far
    std::size_t textBytes = 0;      // text read so far, includes counted each time
    std::size_t regionBytes = 0;    // opcode bytes stored in regions so far
    Opcodes levels[kLevels];
    // Two negative values differ in effect: at -1 opcodes are stored as global ones, at -2, set by
    // an unknown header, they are dropped until the next known header.
    int current = -1;  // level the opcodes go to, -1 before the first header
    bool inRegion = false;
    // Kept from the header on, because the region is stored later, when the scan has already moved
    // past it, possibly into another file.
    std::string regionOrigin;  // "file:line" of the open region's header

    // Lists each name once. When the list is full, further names are counted without being stored,
    // so a file full of unknown words cannot grow the set.
    void ignore(const std::string& what) {
        if (ignored.count(what)) return;
        if (ignored.size() < kMaxIgnoredListed)
            ignored.insert(what);
        else
            ++ignoredBeyondList;
    }

    bool endRegion() {
        if (!inRegion) return true;
        // Cleared before the work, so that a second call, such as the final one from parseSfz,
        // does not store the same region twice.
        inRegion = false;
        const std::string& where = regionOrigin;
        if (out.regions.size() >= kMaxRegions) {
            error = where + ": more than " + std::to_string(kMaxRegions) +
                    " regions (a sample set holds at most 128 zones)";
            return false;
        }
        SfzRegion r;
        // Later levels overwrite earlier ones: volume=-6 under <global> and volume=0 under
        // <region> gives 0. The control level is merged as well, which is how default_path reaches
        // a region.
        for (int l = 0; l < kLevels; ++l)
            for (const auto& kv : levels[l]) r.opcodes[kv.first] = kv.second;
        // Inherited opcodes count again for every region, because each region holds its own copy.
        // One 4096-byte group value repeated in 4096 regions is already 16 MiB, so the limit on
        // regions alone would not bound the memory.
        for (const auto& kv : r.opcodes) regionBytes += kv.first.size() + kv.second.size();
        if (regionBytes > kMaxRegionBytes) {
            error =
                where + ": the regions' opcodes add up to more than " + std::to_string(kMaxRegionBytes >> 20) + " MiB";
            return false;
        }
        r.origin = regionOrigin;
        out.regions.push_back(std::move(r));
        return true;
    }

    bool header(const std::string& h, const std::string& where) {
        // The previous region has to be closed before any level is cleared below, since
        // endRegion() still reads its opcodes from the levels.
        if (!endRegion()) return false;
        int level = -1;
        if (h == "control")
            level = kControl;
        else if (h == "global")
            level = kGlobal;
        else if (h == "master")
            level = kMaster;
        else if (h == "group")
            level = kGroup;
        else if (h == "region")
            level = kRegion;
        // An unknown header leaves the stored levels as they are, so a <region> after it still
        // inherits from the group before it. The tag is cut to 64 characters for the ignored list.
        if (level < 0) {
            std::string tag(1, '<');
            tag.append(h, 0, kMaxOpcodeNameBytes);
            tag += '>';
            ignore(tag);
            current = -2;  // opcodes of unknown headers are dropped
            return true;
        }
        // A header clears itself and every level inside it; <control> stands apart.
        if (level == kControl)
            levels[kControl].clear();
        else
            for (int l = level; l < kLevels; ++l) levels[l].clear();
        current = level;
        inRegion = level == kRegion;
        if (inRegion) regionOrigin = where;
        return true;
    }

    void opcode(const std::string& name, const std::string& value) {
        if (current == -2) return;
        if (!kKnownOpcodes.count(name) && !isVelcurveOpcode(name)) {
            ignore(name);
            return;
        }
        // Within a level the last value given for a name wins. Opcodes before the first header
        // count as global, and a later <global> header clears them.
        levels[current < 0 ? kGlobal : current][name] = value;
    }

    bool run(const std::string& text, const std::string& name) {
        // Added on entry, once per inclusion, so a file included ten times counts ten times. The
        // #include branch tests the sum beforehand but leaves the adding to this line.
        textBytes += text.size();
        if (textBytes > kMaxTextBytes) {
            error = name + ": the SFZ and its includes add up to more than " + std::to_string(kMaxTextBytes >> 20) +
                    " MiB of text";
            return false;
        }
        open.push_back(name);
        LineCounter lines{text};
        auto where = [&](std::size_t pos) { return name + ":" + std::to_string(lines.at(pos)); };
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
                // A block comment that is never closed swallows the rest of this file.
                const std::size_t e = text.find("*/", i + 2);
                i = e == std::string::npos ? n : e + 2;
            } else if (c == '<') {
                const std::size_t e = text.find('>', i);
                if (e == std::string::npos) {
                    error = where(i) + ": header without \">\"";
                    return false;
                }
                if (!header(text.substr(i + 1, e - i - 1), where(i))) return false;
                i = e + 1;
            } else if (c == '#') {
                std::size_t e = i;
                while (e < n && !isSpace(text[e])) ++e;
                const std::string directive = text.substr(i, e - i);
                if (directive == "#include") {
                    // Both quotes must be on the directive's own line; testing the second against
                    // the newline covers the first too. The test for npos keeps q1 + 1 from
                    // wrapping to 0 and searching from the start of the text.
                    const std::size_t q1 = text.find('"', e);
                    const std::size_t nl = text.find('\n', e);
                    const std::size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
                    if (q1 == std::string::npos || q2 == std::string::npos || (nl != std::string::npos && q2 > nl)) {
                        error = where(i) + ": #include without a quoted file name";
                        return false;
                    }
                    std::string file = text.substr(q1 + 1, q2 - q1 - 1);
                    // Gives the two slash styles one spelling, so that the name compares equal in
                    // the search for a file including itself.
                    std::replace(file.begin(), file.end(), '\\', '/');
                    // The main file is in the list too, so it and 15 nested includes may be open
                    // at once.
                    if (open.size() >= 16) {
                        error = where(i) + ": SFZ includes nest deeper than 16 files";
                        return false;
                    }
                    // Searches the whole chain, so a loop through several files is caught as well
                    // as a direct one. Including the same file twice in a row is allowed, as the
                    // first reading has been popped by then.
                    if (std::find(open.begin(), open.end(), file) != open.end()) {
                        error = where(i) + ": SFZ file " + file + " includes itself";
                        return false;
                    }
                    std::string inner;
                    // Counts includes over the whole parse. The depth limit does not bound this,
                    // since files at a shallow depth can each include many others.
                    if (++includes > 256) {
                        error = where(i) + ": more than 256 included files";
                        return false;
                    }
                    std::string why;
                    if (!include || !include(file, inner, why)) {
                        error = where(i) + ": cannot read the included file " + file +
                                (why.empty() ? "" : " (" + why + ")");
                        return false;
                    }
                    // Tested here before run() repeats the test, so that the message points to the
                    // #include line.
                    if (textBytes + inner.size() > kMaxTextBytes) {
                        error = where(i) + ": the SFZ and its includes add up to more than " +
                                std::to_string(kMaxTextBytes >> 20) + " MiB of text";
                        return false;
                    }
                    // The included text acts as if it stood in this place: a <group> opened there
                    // stays in force for what follows the directive here.
                    if (!run(inner, file)) return false;
                    i = q2 + 1;
                } else {
                    // Other directives, #define among them, have no effect: the word is listed as
                    // ignored and the rest of the line is skipped.
                    ignore(directive.substr(0, kMaxOpcodeNameBytes));
                    while (i < n && text[i] != '\n') ++i;
                }
            } else {
                // opcode=value; a value ends at the line's end or where the next
                // opcode begins (sample paths may hold spaces).
                std::size_t eq = i;
                while (eq < n && text[eq] != '=' && !isSpace(text[eq]) && text[eq] != '<') ++eq;
                // The name must touch its equals sign: "key = 60" stops at the space after key and
                // is refused.
                if (eq >= n || text[eq] != '=') {
                    error = where(i) + ": text \"" + text.substr(i, std::min<std::size_t>(eq - i, 40)) +
                            "\" is neither a header nor an opcode";
                    return false;
                }
                if (eq - i > kMaxOpcodeNameBytes) {
                    error = where(i) + ": an opcode name longer than " + std::to_string(kMaxOpcodeNameBytes) +
                            " characters";
                    return false;
                }
                const std::string key = text.substr(i, eq - i);
                std::size_t v = eq + 1, end = v;
                while (end < n && text[end] != '\n' && text[end] != '\r' && text[end] != '<' &&
                       !(text[end] == '/' && end + 1 < n && (text[end + 1] == '/' || text[end + 1] == '*'))) {
                    // Only sample and default_path may run on past a space, and just until a word
                    // followed by "=" appears. In "sample=Grand Piano C4.wav key=60" the scan
                    // passes the spaces before Piano and C4.wav and stops before key. For other
                    // opcodes the first space ends the value.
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
                if (end - v > kMaxValueBytes) {
                    error = where(i) + ": the value of " + key + " is longer than " + std::to_string(kMaxValueBytes) +
                            " characters";
                    return false;
                }
                // A path may have run on through blanks up to the line's end; they must go, or the
                // file name would not match.
                std::string value = text.substr(v, end - v);
                while (!value.empty() && isSpace(value.back())) value.pop_back();
                opcode(key, value);
                // Goes on at the character that ended the value, not after it, so that a "<" or
                // the start of a comment is still handled by the main loop.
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
    // A negative result counts as unreadable and gives the fallback, the same as a missing opcode.
    const int k = parseNoteName(it->second);
    return k >= 0 ? k : fallback;
}
double number(const Opcodes& o, const char* name, double fallback) {
    auto it = o.find(name);
    if (it == o.end()) return fallback;
    char* end = nullptr;
    // Takes the number at the start of the text: "12dB" gives 12 and "abc" the fallback. Infinity
    // and NaN are refused as well, since a NaN would pass through the callers' clamps unchanged.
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
    Parser p(include, out, error);
    // The last region has no header after it to close it, hence the extra endRegion(). On failure
    // out may already hold the regions stored up to then.
    if (!p.run(text, name) || !p.endRegion()) return false;
    for (const std::string& s : p.ignored) out.ignored.push_back(s);
    if (p.ignoredBeyondList) out.ignored.push_back("and " + std::to_string(p.ignoredBeyondList) + " more");
    return true;
}

bool sfzZones(const SfzParse& parsed, const std::string& folder, ImportResult& out, std::string& error,
              const SampleReader& readSample) {
    if (parsed.regions.size() > kMaxRegions) {  // refused before any file is read
        error =
            "the SFZ has " + std::to_string(parsed.regions.size()) + " regions; a sample set holds at most 2048 zones";
        return false;
    }
    struct File {
        std::shared_ptr<const SourceAudio> left, right;  // right: null for a mono file
        FileLoop loop;
    };
    // Each path is loaded once and its audio is shared by the regions that name it, so the frame
    // total also counts it once.
    std::map<std::string, File> files;
    std::set<std::string> ignored;
    uint64_t sourceFrames = 0;
    for (const SfzRegion& r : parsed.regions) {
        const Opcodes& o = r.opcodes;
        const std::string at = r.origin.empty() ? std::string("an SFZ region") : r.origin;
        // The two are joined as plain text with no separator, so default_path can be a folder
        // ending in a slash or also the start of a file name: "samples/Piano_" and "C4.wav" give
        // "samples/Piano_C4.wav".
        std::string sample = text(o, "default_path") + text(o, "sample");
        if (text(o, "sample").empty()) {
            error = at + ": the region has no sample";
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
            // A stereo file is read as its two channels (a reader given by
            // the caller reads mono).
            if (!(readSample ? readSample(path, *audio, loop, why)
                             : readAudioFile(path, *audio, loop, why, right.get()))) {
                error = at + ": sample " + sample + ": " + why;
                return false;
            }
            // Both channels count, so a stereo file of 1000 frames adds 2000. The size is known
            // only after loading, so the total can pass the limit by one file before the import
            // stops.
            if ((sourceFrames += audio->frames.size() + right->frames.size()) > kMaxSourceFrames) {
                error = at + ": the samples add up to more than 2^28 frames";
                return false;
            }
            // An empty right channel becomes null, which marks the file as mono; this is also the
            // case whenever readSample is used, as it has no right channel to fill.
            File f{audio, right->frames.empty() ? nullptr : right, loop};
            found = files.emplace(path, std::move(f)).first;
        }
        const std::shared_ptr<const SourceAudio>& audio = found->second.left;
        const std::shared_ptr<const SourceAudio>& rightAudio = found->second.right;
        const FileLoop& fileLoop = found->second.loop;
        SourceZone z;
        // key stands in for whichever of lokey, hikey and pitch_keycenter is missing: key=60 alone
        // gives range 60 to 60 and root 60, and lokey=55 added to it gives 55 to 60. Without key
        // the root comes from the file, or else is 60.
        const int key = keyValue(o, "key", -1);
        z.keyLow = keyValue(o, "lokey", key >= 0 ? key : 0);
        z.keyHigh = keyValue(o, "hikey", key >= 0 ? key : 127);
        z.rootKey = keyValue(o, "pitch_keycenter", key >= 0 ? key : fileLoop.rootKey >= 0 ? fileLoop.rootKey : 60);
        z.velLow = static_cast<int>(std::clamp(number(o, "lovel", 0), 0.0, 127.0));
        z.velHigh = static_cast<int>(std::clamp(number(o, "hivel", 127), 0.0, 127.0));
        // Comes after loading, so a region skipped here still needs a readable sample.
        if (z.keyLow > z.keyHigh || z.velLow > z.velHigh) continue;  // a region no note reaches
        // Semitones and cents, clamped to ranges far beyond what a note
        // can use, so that any finite text gives a finite tune.
        z.tune = std::clamp(number(o, "transpose", 0), -127.0, 127.0) +
                 std::clamp(number(o, "tune", 0), -9600.0, 9600.0) / 100.0;
        // Decibels to a linear factor: volume=-6 gives about 0.50, and the upper limit of 24 about
        // 15.8.
        z.gain = std::pow(10.0, std::clamp(number(o, "volume", 0), -144.0, 24.0) / 20.0);
        z.pan = std::clamp(number(o, "pan", 0), -100.0, 100.0) / 100.0;
        const std::string mode = text(o, "loop_mode");
        if (mode == "one_shot") ignored.insert("loop_mode=one_shot (the note-off still ends the note)");
        if (mode == "loop_sustain") ignored.insert("loop_mode=loop_sustain (the loop goes on after the note-off)");
        // The file's own loop applies when loop_mode is absent or empty; another value, such as
        // no_loop, turns it off.
        const bool wantLoop = mode == "loop_continuous" || mode == "loop_sustain" || (mode.empty() && fileLoop.present);
        if (wantLoop) {
            // Looks for loop_start, then loopstart, then the file's loop; -1 stands for none and
            // fails the range test below.
            double ls = number(o, "loop_start", number(o, "loopstart", fileLoop.present ? double(fileLoop.start) : -1));
            double le = number(o, "loop_end", number(o, "loopend", fileLoop.present ? double(fileLoop.end) - 1 : -1));
            // SFZ loop ends name the loop's last frame.
            if (ls >= 0 && le > ls && le < static_cast<double>(audio->frames.size())) {
                z.loop = true;
                z.loopStart = static_cast<uint64_t>(ls);
                // Stored as one past the last frame. In a sample of 1000 frames loop_end=999 is
                // stored as 1000, while loop_end=1000 lies outside and the zone gets no loop. A
                // file loop's end is already one past, so 1 is taken off above and added back
                // here.
                z.loopEnd = static_cast<uint64_t>(le) + 1;
            }
        }
        // Play rules.
        const int seqLength = static_cast<int>(std::clamp(number(o, "seq_length", 1), 1.0, 1000000.0));
        const int seqPosition = static_cast<int>(std::clamp(number(o, "seq_position", 1), 1.0, 1000000.0));
        // A position beyond the length, such as 4 of 3, is dropped and the zone keeps its default
        // sequence values.
        if (seqLength > 1 && seqPosition <= seqLength) z.seqLength = seqLength, z.seqPosition = seqPosition;
        z.randLow = std::clamp(number(o, "lorand", 0), 0.0, 1.0);
        z.randHigh = std::clamp(number(o, "hirand", 1), 0.0, 1.0);
        if (z.randLow >= z.randHigh) continue;  // a random layer no note reaches
        const std::string trigger = text(o, "trigger");
        // Other triggers are reported, but the region is kept and treated like an attack one.
        if (trigger == "release")
            z.releaseTrigger = true;
        else if (!trigger.empty() && trigger != "attack")
            ignored.insert("trigger=" + trigger);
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
            // emplace leaves a point that was given alone and fills in only missing ends:
            // amp_velcurve_64=0.3 becomes (0, 0), (64, 0.3), (127, 1). Such points take precedence
            // over amp_veltrack.
            points.emplace(0, 0.0);
            points.emplace(127, 1.0);
            z.velocityCurve.assign(points.begin(), points.end());
        } else if (o.count("amp_veltrack")) {
            const double track = std::clamp(number(o, "amp_veltrack", 100), -100.0, 100.0) / 100.0;
            for (int v : {0, 4, 8, 12, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 127}) {
                const double x = v / 127.0;
                // At amp_veltrack=100 velocity 64 gives (64/127)^2, about 0.25. At 0 the exponent
                // is 0 and the level is 1 throughout, velocity 0 included. Negative values mirror
                // the curve, so louder notes get quieter.
                const double level = track >= 0 ? std::pow(x, 2 * track) : std::pow(1 - x, -2 * track);
                z.velocityCurve.emplace_back(v, v == 0 && track > 0 ? 0.0 : level);
            }
        }
        z.audio = audio;
        z.audioKey = path;
        // The right zone starts as a copy of z, so whatever both channels share must be set before
        // this point. Its key gets a suffix because the two channels come from the same path but
        // hold different audio.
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
