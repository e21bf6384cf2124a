// ivorel-render: renders a Standard MIDI File (or one note) through a VST 2
// instrument into an audio file, driving the plug-in exactly as a DAW does.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Parameters.h"
#include "core/base/FileRead.h"
#include "programs/PresetFiles.h"
#include "tools/render/MidiFile.h"
#include "tools/host/CommandLine.h"
#include "tools/host/VstHost.h"

using ivorel::host::executableFolder;
using ivorel::host::parseDouble;
using ivorel::host::parseInt;

namespace {

constexpr double kSilence = 3.1622776601683794e-05;  // -90 dBFS
constexpr double kTailHoldSeconds = 1.0;             // quiet this long ends the tail
constexpr int kWarmupBlocks = 4;                     // the instrument loads its sample set in the first blocks
constexpr double kMaxSongSeconds = 4 * 3600.0;       // longer songs are refused rather than rendered for hours

struct Options {
    std::string plugin, install, midiPath, outPath, bank, patch, saveFxp, saveFxb;
    std::vector<std::pair<std::string, std::string>> sets;
    int program = -1;
    double rate = 44100.0;
    int block = 512;
    double tailMax = 10.0;
    std::string format = "24";
    int note = -1, velocity = 100, channel = 1;
    double length = 1.0;
    bool quiet = false, listParams = false, listPrograms = false;
    bool tracks = false;
    bool help = false;
    // A repeated --track-program for the same track overwrites the earlier one. The keys count
    // from 1 as the user types them, while MidiMessage::track counts from 0, so splitTracks
    // converts between the two.
    std::map<int, int> trackPrograms;  // track number (from 1) -> program
};

// Prints the message and returns false, so that bool functions can end with "return fail(...)". In
// run(), which returns an exit code, it is written "return fail(...), 1": the comma operator drops
// the false and returns the number.
bool fail(const std::string& message) {
    std::fprintf(stderr, "ivorel-render: %s\n", message.c_str());
    return false;
}

// A number option's value, or false with the option's message.
bool intValue(const char* text, long lo, long hi, int& out, const char* message) {
    return parseInt(text, lo, hi, out) || fail(message);
}
bool doubleValue(const char* text, double lo, double hi, double& out, const char* message) {
    return parseDouble(text, lo, hi, out) || fail(message);
}

// Handlers of the options that only store their value, or only raise a flag.
template <std::string Options::*field>
bool store(Options& o, const char* value) {
    o.*field = value;
    return true;
}
template <bool Options::*flag>
bool raise(Options& o, const char*) {
    o.*flag = true;
    return true;
}

// One command-line option: its name, the word standing for its value in the
// help (none for a switch), its help text (lines after the first are shown
// indented under it) and what it does with the value: false after saying why.
struct Option {
    const char* name;
    const char* argument;
    const char* help;
    bool (*handle)(Options& o, const char* value);
};

const Option kOptions[] = {
    {"--plugin", "PATH", "VST 2 library (default: Ivorel.so beside this program)", store<&Options::plugin>},
    {"--install", "FOLDER", "installation folder of the instrument (sets IVOREL_INSTALL_PATH)",
     store<&Options::install>},
    {"--bank", "FILE",
     "bank file handed to the plug-in as a bank chunk before rendering\n"
     "(our own bank file, or a standard .fxb file holding a chunk)",
     store<&Options::bank>},
    {"--patch", "FILE",
     "patch file handed to the plug-in as a program chunk\n"
     "(our own patch file, or a standard .fxp file holding a chunk)",
     store<&Options::patch>},
    {"--save-fxp", "FILE",
     "write the current program, after the options above, as a\n"
     "standard .fxp file (with no input and output: only that)",
     store<&Options::saveFxp>},
    {"--save-fxb", "FILE", "write the whole bank as a standard .fxb file", store<&Options::saveFxb>},
    {"--program", "N", "select program N (0-based) before rendering",
     [](Options& o, const char* v) {
         return parseInt(v, 0, 1 << 20, o.program) ||
                fail("--program needs a program number, not '" + std::string(v) + "'");
     }},
    {"--set", "NAME=VALUE",
     "set the parameter of that name (repeatable); the program is\n"
     "selected again afterwards, so a new sample set takes effect",
     [](Options& o, const char* v) {
         const std::string s = v;
         const size_t eq = s.rfind('=');
         if (eq == std::string::npos || eq == 0) return fail("--set needs NAME=VALUE, not '" + s + "'");
         o.sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
         return true;
     }},
    {"--rate", "HZ", "sample rate (default 44100)",
     [](Options& o, const char* v) {
         return doubleValue(v, 8000, 384000, o.rate, "--rate needs a sample rate from 8000 to 384000 Hz");
     }},
    {"--block", "N", "frames per processing call (default 512)",
     [](Options& o, const char* v) {
         return intValue(v, 1, 16384, o.block, "--block needs a block size from 1 to 16384 frames");
     }},
    {"--tail", "SECONDS",
     "after the end, render on until the output falls below -90 dBFS,\n"
     "at most SECONDS (default 10; 0 stops at the last event)",
     [](Options& o, const char* v) {
         return doubleValue(v, 0, 600, o.tailMax, "--tail needs a number of seconds from 0 to 600");
     }},
    {"--format", "F", "sample format: 16, 24 or float (default 24)",
     [](Options& o, const char* v) {
         o.format = v;
         return o.format == "16" || o.format == "24" || o.format == "float" || fail("--format must be 16, 24 or float");
     }},
    {"--note", "N", "render one MIDI note instead of a file",
     [](Options& o, const char* v) { return intValue(v, 0, 127, o.note, "--note needs a MIDI note number 0..127"); }},
    {"--velocity", "V", "velocity of that note, 1..127 (default 100)",
     [](Options& o, const char* v) { return intValue(v, 1, 127, o.velocity, "--velocity needs a value 1..127"); }},
    {"--length", "SECONDS", "time until its note-off (default 1)",
     [](Options& o, const char* v) {
         return doubleValue(v, 0.001, 3600, o.length, "--length needs seconds from 0.001 to 3600");
     }},
    {"--channel", "C", "MIDI channel of that note, 1..16 (default 1)",
     [](Options& o, const char* v) { return intValue(v, 1, 16, o.channel, "--channel needs a channel 1..16"); }},
    {"--tracks", nullptr,
     "render each track of the MIDI file on an instance of its own and\n"
     "mix them, as a DAW does; a track plays the program of its first\n"
     "program change (with the bank select before it)",
     raise<&Options::tracks>},
    {"--track-program", "T=N", "with --tracks: track T (counted from 1) plays program N",
     [](Options& o, const char* v) {
         const std::string s = v;
         const size_t eq = s.find('=');
         int t = 0, p = 0;
         if (eq == std::string::npos || !parseInt(s.substr(0, eq).c_str(), 1, 65535, t) ||
             !parseInt(s.substr(eq + 1).c_str(), 0, 1 << 20, p))
             return fail("--track-program needs TRACK=PROGRAM, not '" + s + "'");
         o.trackPrograms[t] = p;
         return true;
     }},
    {"--list-params", nullptr, "print the plug-in's parameter names and exit", raise<&Options::listParams>},
    {"--list-programs", nullptr, "print the plug-in's program numbers and names and exit",
     raise<&Options::listPrograms>},
    {"--quiet", nullptr, "no progress bar and no summary line", raise<&Options::quiet>},
    {"--help", nullptr, "print this help and exit (also -h)", raise<&Options::help>},
};

const Option* findOption(const std::string& name) {
    const std::string wanted = name == "-h" ? "--help" : name;
    for (const Option& option : kOptions)
        if (wanted == option.name) return &option;
    return nullptr;
}

// The synopsis, then each option with its value word in a column of 17 and
// its help text beside it.
void usage(FILE* to) {
    std::fputs(
        "usage: ivorel-render [options] INPUT.mid OUTPUT.(wav|flac|aiff)\n"
        "       ivorel-render [options] --note N OUTPUT.(wav|flac|aiff)\n"
        "       ivorel-render [options] --save-fxp FILE | --save-fxb FILE\n"
        "options:\n",
        to);
    constexpr int kNameColumn = 17;
    for (const Option& option : kOptions) {
        std::string head = option.name;
        if (option.argument) head += std::string(" ") + option.argument;
        std::string help = option.help;
        for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
            help.insert(at + 1, 2 + kNameColumn + 2, ' ');
        std::fprintf(to, "  %-*s  %s\n", kNameColumn, head.c_str(), help.c_str());
    }
}

// The files named beside the options, and the options that only go together.
bool checkOperands(Options& o, const std::vector<std::string>& positional) {
    if (o.listParams || o.listPrograms) return positional.empty() || fail("the list options take no files");
    if (!o.trackPrograms.empty() && !o.tracks) return fail("--track-program needs --tracks");
    if (o.tracks && o.note >= 0) return fail("--tracks renders a MIDI file, not --note");
    if (positional.empty() && o.note < 0 && (!o.saveFxp.empty() || !o.saveFxb.empty())) return true;
    if (o.note >= 0) {
        if (positional.size() != 1) return fail("with --note give exactly one output file (see --help)");
        o.outPath = positional[0];
    } else {
        if (positional.size() != 2) return fail("give a MIDI file and an output file (see --help)");
        o.midiPath = positional[0];
        o.outPath = positional[1];
    }
    return true;
}

// False after saying why; with --help (o.help) the rest is not read.
bool parseArgs(int argc, char** argv, Options& o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const Option* option = findOption(a);
        if (!option) {
            if (a.size() > 1 && a[0] == '-') return fail("unknown option " + a + " (see --help)");
            positional.push_back(a);
            continue;
        }
        const char* value = nullptr;
        if (option->argument) {
            if (i + 1 >= argc) return fail("option " + a + " needs a value");
            value = argv[++i];
        }
        if (!option->handle(o, value)) return false;
        if (o.help) return true;
    }
    return checkOperands(o, positional);
}

// Reads a bank (or, with `patch`, a patch) for the plug-in: our own raw
// images, refused unless they have one of their sizes, or a standard preset
// file, whose chunk is unwrapped into `standard` and checked against the
// plug-in once that is loaded. Folders, FIFOs and devices are refused.
bool readProgramFile(const std::string& path, bool patch, std::vector<uint8_t>& bytes,
                     ivorel::presets::Unwrapped& standard, std::string& error) {
    const char* what = patch ? "patch file " : "bank file ";
    if (ivorel::pathKind(path) == ivorel::PathKind::Other) {
        error = what + path + " is not a regular file";
        return false;
    }
    // Another plug-in's standard file may carry a larger chunk than our bank.
    constexpr std::size_t kMaxPresetFileBytes = std::size_t{64} << 20;
    if (!ivorel::readRegularFile(path, kMaxPresetFileBytes + 1, bytes)) {
        error = "cannot read " + (what + path);
        return false;
    }
    if (ivorel::presets::isStandardFile(bytes)) {
        if (!ivorel::presets::unwrap(bytes, patch ? ivorel::presets::Kind::Program : ivorel::presets::Kind::Bank,
                                     standard, error)) {
            error = path + ": " + error;
            return false;
        }
        bytes = standard.chunk;
        return true;
    }
    const std::size_t limit = static_cast<std::size_t>(ivorel::kBankBytes);
    const std::size_t n = bytes.size();
    const bool fits =
        patch ? n == sizeof(ivorel::ProgramRecord) : n == limit || n == static_cast<std::size_t>(ivorel::kBlockBytes);
    if (!fits) {
        error = what + path + (n > limit ? " is too long" : " holds " + std::to_string(n) + " bytes") +
                (patch ? "; a patch is " + std::to_string(sizeof(ivorel::ProgramRecord)) + " bytes"
                       : "; a bank is " + std::to_string(ivorel::kBankBytes) + " or " +
                             std::to_string(ivorel::kBlockBytes) + " bytes");
        return false;
    }
    return true;
}

// Returns the extension in lower case without its dot: "out.WAV" gives "wav". A dot before the
// last slash belongs to a folder, so "v1.2/out" gives an empty string, which openOutput refuses.
std::string lowerExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127 in a UTF-8 path.
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

bool openOutput(const Options& o, int channels, SNDFILE*& file, std::string& error) {
    const std::string ext = lowerExtension(o.outPath);
    int major;
    if (ext == "wav")
        major = SF_FORMAT_WAV;
    else if (ext == "flac")
        major = SF_FORMAT_FLAC;
    else if (ext == "aif" || ext == "aiff")
        major = SF_FORMAT_AIFF;
    else {
        error = "output " + o.outPath + " must end in .wav, .flac or .aiff";
        return false;
    }
    int sub = o.format == "16" ? SF_FORMAT_PCM_16 : o.format == "24" ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    if (major == SF_FORMAT_FLAC && sub == SF_FORMAT_FLOAT) {
        error = "FLAC holds 16 or 24-bit samples only; use --format 16 or 24";
        return false;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(o.rate));
    info.channels = channels;
    info.format = major | sub;
    file = sf_open(o.outPath.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = "cannot write " + o.outPath + ": " + sf_strerror(nullptr);
        return false;
    }
    if (sub != SF_FORMAT_FLOAT) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

class Progress {
public:
    Progress(bool enabled, double seconds) : enabled_(enabled && seconds > 1.0 && isatty(2)), total_(seconds) {}
    void update(double done, bool tail) {
        if (!enabled_) return;
        auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        const int width = 40;
        double f = std::clamp(done / total_, 0.0, 1.0);
        int fill = static_cast<int>(f * width);
        std::fprintf(stderr, "\r[%s%s] %3d%% %7.1f s%s", std::string(fill, '#').c_str(),
                     std::string(width - fill, ' ').c_str(), static_cast<int>(f * 100), done,
                     tail ? " (tail)" : "      ");
        std::fflush(stderr);
        shown_ = true;
    }
    void finish() {
        if (shown_) std::fprintf(stderr, "\r%*s\r", 70, "");
    }

private:
    bool enabled_;
    double total_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// One instance of the plug-in and the messages it plays.
struct Part {
    // Not owned. The first part uses the host in run(), the others use instances held by
    // moreHosts, which must outlive every use of this pointer.
    render::VstHost* host = nullptr;
    int track = -1;    // from 0; -1 for the whole song on one instance
    int program = -1;  // selected before rendering; -1 for none
    // In time order, as the song has them; the render loop depends on that, because it walks
    // through them once with next and stops at the first one beyond the block.
    std::vector<render::MidiMessage> messages;
    // Refilled for each block with the messages that fall into it, their times turned into frame
    // offsets from the block's start.
    std::vector<render::VstHost::TimedMidi> events;
    size_t next = 0;
};

// The tracks of the song that carry channel messages, each with its
// program: a --track-program choice, else the bank select and first program
// change of the track, which are then taken out of its messages (selected
// before rendering instead, so the first notes are not cut). False with a
// message for a --track-program of a track that plays nothing.
bool splitTracks(const render::MidiSong& song, const Options& o, int numPrograms, bool grouped,
                 std::vector<Part>& parts) {
    std::map<int, Part> byTrack;
    for (const render::MidiMessage& m : song.messages) {
        Part& p = byTrack[m.track];
        p.track = m.track;
        p.messages.push_back(m);
    }
    for (const auto& [t, n] : o.trackPrograms) {
        if (!byTrack.count(t - 1))
            return fail("--track-program " + std::to_string(t) + "=" + std::to_string(n) + ": track " +
                        std::to_string(t) + " plays nothing");
        if (n >= numPrograms) return fail("--track-program: program " + std::to_string(n) + " does not exist");
    }
    for (auto& [t, p] : byTrack) {
        p.program = o.program;
        if (auto it = o.trackPrograms.find(t + 1); it != o.trackPrograms.end()) {
            p.program = it->second;
        } else {
            // Bank selects (controller 0) before the first program change give the group.
            int group = 0;
            for (size_t i = 0; i < p.messages.size(); ++i) {
                const render::MidiMessage& m = p.messages[i];
                if ((m.status & 0xF0) == 0x90 && m.data2 > 0) break;  // a note first: nothing to take out
                if ((m.status & 0xF0) == 0xB0 && m.data1 == 0) group = m.data2;
                if ((m.status & 0xF0) != 0xC0) continue;
                // Our instrument reads bank select as its group of 64 programs.
                p.program = grouped ? group % 16 * 64 + m.data1 % 64 : m.data1;
                p.program = std::min(numPrograms - 1, p.program);
                std::vector<render::MidiMessage> rest;
                for (size_t j = 0; j < p.messages.size(); ++j) {
                    const render::MidiMessage& x = p.messages[j];
                    const bool bankSelect = j < i && (x.status & 0xF0) == 0xB0 && x.data1 == 0;
                    if (j != i && !bankSelect) rest.push_back(x);
                }
                p.messages.swap(rest);
                break;
            }
        }
        parts.push_back(std::move(p));
    }
    return true;
}

// Writes the current program or the bank as a standard preset file holding
// the plug-in's chunk. True when path is empty or the file was written.
bool savePreset(render::VstHost& host, const std::string& path, bool program) {
    // Succeeding on an empty path lets run() call this for both save options without asking which
    // was given.
    if (path.empty()) return true;
    if (!(host.effect()->flags & vst::kFlagProgramChunks))
        return fail("the plug-in keeps its programs as parameters, not as a chunk; no " +
                    std::string(program ? ".fxp" : ".fxb") + " written");
    const std::vector<uint8_t> chunk = host.getChunk(program);
    if (chunk.empty()) return fail("the plug-in gave no chunk for " + path);
    // The plug-in writes into this buffer itself, so it is generous, zeroed, and ended by force in
    // its last byte. A bank is wrapped with an empty name.
    char name[256] = {};
    if (program) host.dispatch(vst::effGetProgramName, 0, 0, name);
    name[sizeof name - 1] = 0;
    const vst::Effect* e = host.effect();
    const std::vector<uint8_t> file =
        ivorel::presets::wrap(program ? ivorel::presets::Kind::Program : ivorel::presets::Kind::Bank, chunk.data(),
                              chunk.size(), e->uniqueID, e->version, program ? e->numParams : e->numPrograms, name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It is called
    // even after a short write, so the file is closed either way.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) return fail("cannot write " + path);
    return true;
}

// True when the instance says the sample set it played lacks files it
// needs. Our instrument answers this question (and has said on stderr which
// files); other plug-ins do not know it.
bool lacksSamples(render::VstHost& host) {
    char question[64];
    std::snprintf(question, sizeof question, "%s", ivorel::kCanDoSampleSetIncomplete);
    return host.dispatch(vst::effCanDo, 0, 0, question) == 1;
}

// A render that came out silent because the instrument lacked its samples
// is a failure, not a result: false with a message then.
bool checkNotSilentForLackOfSamples(std::vector<Part>& parts, double peak, const std::string& outPath) {
    if (peak >= kSilence) return true;
    for (Part& part : parts) {
        if (part.messages.empty() || !lacksSamples(*part.host)) continue;
        return fail(outPath + " is silent: the instrument lacks the files of its sample set (named above)");
    }
    return true;
}

// What the command line names, read and checked before the plug-in runs:
// the song (a MIDI file, or the one note) and the bank and patch files.
struct Inputs {
    render::MidiSong song;
    bool listing = false;   // --list-params or --list-programs
    bool saveOnly = false;  // preset files to write, nothing to render
    std::vector<uint8_t> bankData, patchData;
    ivorel::presets::Unwrapped bankFile, patchFile;
};

// What the run yields for the summary line and the exit status.
struct Rendered {
    long long frames = 0;   // rendered, the silent end of the tail included
    long long written = 0;  // written to the output
    long long nonFinite = 0;
    double peak = 0.0;
    bool writeOk = true;
};

// The plug-in's default path and the installation folder it is told of.
// 0, or the exit status.
int prepareInstallation(Options& o) {
    if (o.plugin.empty()) o.plugin = executableFolder() + "/Ivorel.so";
    if (o.install.empty()) return 0;
    struct stat st;
    if (::stat(o.install.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("installation folder " + o.install + " does not exist"), 1;
    setenv("IVOREL_INSTALL_PATH", o.install.c_str(), 1);
    return 0;
}

// Everything that can be refused before the plug-in runs. 0, or the exit status.
int readInputs(const Options& o, Inputs& in) {
    std::string error;
    in.listing = o.listParams || o.listPrograms;
    in.saveOnly = o.outPath.empty() && (!o.saveFxp.empty() || !o.saveFxb.empty());
    render::MidiSong& song = in.song;
    if (o.note < 0 && !in.listing && !in.saveOnly && !render::readMidiFile(o.midiPath, song, error))
        return fail(error), 1;
    if (o.note >= 0) {
        const uint8_t ch = static_cast<uint8_t>(o.channel - 1);
        song.messages.push_back(
            {0.0, static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(o.note), static_cast<uint8_t>(o.velocity)});
        song.messages.push_back({o.length, static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(o.note), 0});
        song.lengthSeconds = o.length;
    }
    if (song.lengthSeconds > kMaxSongSeconds)
        return fail(o.midiPath + " lasts " + std::to_string(static_cast<long>(song.lengthSeconds)) +
                    " s, longer than the " + std::to_string(static_cast<long>(kMaxSongSeconds)) +
                    " s rendered at most"),
               1;
    if (!o.bank.empty() && !readProgramFile(o.bank, false, in.bankData, in.bankFile, error)) return fail(error), 1;
    if (!o.patch.empty() && !readProgramFile(o.patch, true, in.patchData, in.patchFile, error)) return fail(error), 1;
    return 0;
}

// --list-params and --list-programs: the plug-in's answers on stdout.
void printLists(render::VstHost& host, const Options& o) {
    if (o.listParams) {
        for (int i = 0; i < host.numParams(); ++i) std::printf("%d\t%s\n", i, host.paramName(i).c_str());
        return;
    }
    for (int i = 0; i < host.effect()->numPrograms; ++i) {
        char name[256] = {};
        host.dispatch(vst::effGetProgramNameIndexed, i, 0, name);
        name[sizeof name - 1] = 0;
        std::printf("%d\t%s\n", i, name);
    }
}

// What needs the loaded plug-in to check: the preset files are its own, it
// has outputs, the --set names and the --program number exist. Gives the
// channel count and the parameters to set. 0, or the exit status.
int checkAgainstPlugin(render::VstHost& host, const Options& o, const Inputs& in, int& channels,
                       std::vector<std::pair<int, float>>& sets) {
    std::string error;
    const int32_t pluginId = host.effect()->uniqueID;
    for (const auto* f : {&in.bankFile, &in.patchFile}) {
        if (f->chunk.empty()) continue;
        const std::string& path = f == &in.bankFile ? o.bank : o.patch;
        if (f->pluginId != pluginId)
            return fail(path + " is a preset of another plug-in (" + ivorel::presets::idText(f->pluginId) +
                        ", this one is " + ivorel::presets::idText(pluginId) + ")"),
                   1;
    }
    if (pluginId == ivorel::presets::kIvorelId) {
        std::vector<uint8_t> image;
        if (!in.bankFile.chunk.empty() && !ivorel::presets::bankImage(in.bankFile.chunk, image, error))
            return fail(o.bank + ": " + error), 1;
        if (!in.patchFile.chunk.empty() && !ivorel::presets::patchImage(in.patchFile.chunk, image, error))
            return fail(o.patch + ": " + error), 1;
    }
    channels = std::min(2, host.numOutputs());
    if (channels < 1) return fail(o.plugin + " has no audio outputs"), 1;

    for (auto& [name, text] : o.sets) {
        double v;
        if (!parseDouble(text.c_str(), -1e6, 1e6, v))
            return fail("--set " + name + ": '" + text + "' is not a number"), 2;
        int index = host.findParam(name);
        if (index < 0) return fail("the plug-in has no parameter named '" + name + "' (see --list-params)"), 2;
        sets.emplace_back(index, static_cast<float>(v));
    }
    if (o.program >= 0 && o.program >= host.effect()->numPrograms)
        return fail("program " + std::to_string(o.program) + " does not exist (the plug-in has " +
                    std::to_string(host.effect()->numPrograms) + ")"),
               2;
    return 0;
}

// One part for the whole song on `host`, or with --tracks one per track,
// the first on `host` and each further one on an instance loaded into
// `moreHosts`. 0, or the exit status.
int makeParts(render::VstHost& host, const Options& o, const Inputs& in, std::vector<Part>& parts,
              std::vector<std::unique_ptr<render::VstHost>>& moreHosts) {
    if (!o.tracks || in.saveOnly) {
        Part whole;
        whole.host = &host;
        whole.program = o.program;
        whole.messages = in.song.messages;
        parts.push_back(std::move(whole));
        return 0;
    }
    const bool grouped = host.effect()->uniqueID == ivorel::presets::kIvorelId;
    if (!splitTracks(in.song, o, host.effect()->numPrograms, grouped, parts)) return 2;
    if (parts.empty()) return fail(o.midiPath + " has no track that plays anything"), 1;
    std::string error;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i == 0) {
            parts[i].host = &host;
            continue;
        }
        moreHosts.push_back(std::make_unique<render::VstHost>());
        if (!moreHosts.back()->load(o.plugin, o.rate, o.block, error)) return fail(error), 1;
        parts[i].host = moreHosts.back().get();
    }
    return 0;
}

// Each instance gets the bank, its program, the patch and the --set values.
void applySettings(std::vector<Part>& parts, const Inputs& in, const std::vector<std::pair<int, float>>& sets) {
    for (Part& part : parts) {
        render::VstHost& h = *part.host;
        if (!in.bankData.empty()) h.setChunk(in.bankData, false);
        if (part.program >= 0) h.setProgram(part.program);
        if (!in.patchData.empty()) h.setChunk(in.patchData, true);
        if (!sets.empty()) {
            for (auto& [i, v] : sets) h.setParam(i, v);
            // Selecting the current program again makes settings that only take
            // effect on a program change (such as the sample set) apply; the
            // values are set once more for plug-ins that reset on selection.
            h.setProgram(h.program());
            for (auto& [i, v] : sets) h.setParam(i, v);
        }
    }
}

// --save-fxp and --save-fxb. -1 to go on rendering, else the exit status
// (the output, opened but not rendered into, removed again).
int writePresetFiles(render::VstHost& host, const Options& o, const Inputs& in, SNDFILE* out) {
    if (o.saveFxp.empty() && o.saveFxb.empty()) return -1;
    const bool ok = savePreset(host, o.saveFxp, true) && savePreset(host, o.saveFxb, false);
    if (ok && !in.saveOnly) return -1;
    if (out) {
        sf_close(out);
        std::remove(o.outPath.c_str());  // nothing was rendered into it
    }
    return ok ? 0 : 1;
}

// The song's messages of the block [pos, pos + n) to each part's instance,
// which then renders the block.
void processBlock(std::vector<Part>& parts, double rate, long long pos, int n) {
    for (Part& part : parts) {
        part.events.clear();
        while (part.next < part.messages.size()) {
            const auto& m = part.messages[part.next];
            long long frame = std::llround(m.seconds * rate);
            if (frame >= pos + n) break;
            part.events.push_back({static_cast<int>(std::max(0LL, frame - pos)), {m.status, m.data1, m.data2}});
            ++part.next;
        }
        part.host->sendEvents(part.events);
        part.host->process(n);
    }
}

// The instances' outputs of the last block mixed into `interleaved`; their
// peak, and the count of samples that are not finite added to `nonFinite`.
double mixBlock(const std::vector<Part>& parts, int channels, int n, std::vector<float>& interleaved,
                long long& nonFinite) {
    double blockPeak = 0.0;
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < n; ++i) {
            // The first instance is copied, the others added: one instance
            // gives its samples exactly as they came.
            float s = parts[0].host->output(c)[i];
            for (size_t k = 1; k < parts.size(); ++k) s += parts[k].host->output(c)[i];
            if (!std::isfinite(s))
                ++nonFinite;
            else
                blockPeak = std::max(blockPeak, static_cast<double>(std::fabs(s)));
            interleaved[static_cast<size_t>(i) * channels + c] = s;
        }
    }
    return blockPeak;
}

// Warms the instances up, then renders the song and its tail into `out`:
// the tail ends after a second below -90 dBFS (not written) or at --tail.
Rendered renderSong(std::vector<Part>& parts, const Options& o, const render::MidiSong& song, int channels,
                    SNDFILE* out, Progress& progress) {
    for (Part& part : parts) {
        part.host->resume();
        for (int b = 0; b < kWarmupBlocks; ++b) part.host->process(o.block);
    }

    const long long songFrames = static_cast<long long>(std::ceil(song.lengthSeconds * o.rate)) + 1;
    const long long tailMaxFrames = static_cast<long long>(o.tailMax * o.rate);
    const long long holdFrames = static_cast<long long>(kTailHoldSeconds * o.rate);

    Rendered r;
    std::vector<float> interleaved(static_cast<size_t>(o.block) * channels);
    std::vector<float> pending;  // tail audio not yet known to be followed by sound
    long long& pos = r.frames;
    auto writeFrames = [&](const float* data, long long frames) {
        if (frames > 0 && sf_writef_float(out, data, frames) != frames) r.writeOk = false;
        r.written += frames;
    };

    while (r.writeOk) {
        const bool inTail = pos >= songFrames;
        if (inTail &&
            (pos - songFrames >= tailMaxFrames || static_cast<long long>(pending.size() / channels) >= holdFrames))
            break;
        const int n = static_cast<int>(inTail ? o.block : std::min<long long>(o.block, songFrames - pos));
        processBlock(parts, o.rate, pos, n);
        const double blockPeak = mixBlock(parts, channels, n, interleaved, r.nonFinite);
        r.peak = std::max(r.peak, blockPeak);
        if (!inTail) {
            writeFrames(interleaved.data(), n);
        } else {
            pending.insert(pending.end(), interleaved.begin(), interleaved.begin() + static_cast<size_t>(n) * channels);
            if (blockPeak >= kSilence) {
                writeFrames(pending.data(), static_cast<long long>(pending.size() / channels));
                pending.clear();
            }
        }
        pos += n;
        progress.update(static_cast<double>(pos) / o.rate, inTail);
    }
    for (Part& part : parts) part.host->suspend();
    return r;
}

// The summary line (length, peak, speed) and a warning for non-finite samples.
void printSummary(const Options& o, const Rendered& r, double wallSeconds) {
    const double seconds = r.written / o.rate;
    const double peakDb = r.peak > 0.0 ? 20.0 * std::log10(r.peak) : -INFINITY;
    std::printf("%s: %.2f s of audio, peak %.1f dBFS, %.1fx real time\n", o.outPath.c_str(), seconds, peakDb,
                wallSeconds > 0.0 ? (r.frames / o.rate) / wallSeconds : 0.0);
    if (r.nonFinite) std::printf("warning: %lld non-finite samples in the output\n", r.nonFinite);
}

int run(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) return 2;
    if (o.help) return usage(stdout), 0;
    if (int status = prepareInstallation(o)) return status;
    Inputs in;
    if (int status = readInputs(o, in)) return status;

    render::VstHost host;
    std::string error;
    if (!host.load(o.plugin, o.rate, o.block, error)) return fail(error), 1;
    if (in.listing) return printLists(host, o), 0;
    int channels = 0;
    std::vector<std::pair<int, float>> sets;
    if (int status = checkAgainstPlugin(host, o, in, channels, sets)) return status;

    std::vector<Part> parts;
    std::vector<std::unique_ptr<render::VstHost>> moreHosts;
    if (int status = makeParts(host, o, in, parts, moreHosts)) return status;
    SNDFILE* out = nullptr;
    if (!in.saveOnly && !openOutput(o, channels, out, error)) return fail(error), 1;
    applySettings(parts, in, sets);
    if (int status = writePresetFiles(host, o, in, out); status >= 0) return status;

    const auto started = std::chrono::steady_clock::now();
    Progress progress(!o.quiet, in.song.lengthSeconds);
    const Rendered rendered = renderSong(parts, o, in.song, channels, out, progress);
    const bool sounded = checkNotSilentForLackOfSamples(parts, rendered.peak, o.outPath);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    progress.finish();
    moreHosts.clear();
    host.unload();
    if (sf_close(out) != 0 || !rendered.writeOk) return fail("writing " + o.outPath + " failed (disk full?)"), 1;
    if (!o.quiet) printSummary(o, rendered, wall);
    return sounded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
