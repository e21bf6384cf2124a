// ivorel-import: turns an SF2 preset, an SFZ instrument or a folder of audio
// files into a sample set of the instrument's installation.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/import/FolderReader.h"
#include "tools/import/InputFile.h"
#include "tools/import/Sf2Reader.h"
#include "tools/import/SetWriter.h"
#include "tools/import/SfzReader.h"

namespace {

// Returns 1 so that a caller can print and leave in one statement, "return fail(...)". Exit status
// 1 means the import itself failed; a command line that cannot be understood ends with 2 instead.
int fail(const std::string& message) {
    std::fprintf(stderr, "ivorel-import: %s\n", message.c_str());
    return 1;
}

std::string executableFolder() {
    char path[4096];
    // readlink writes no terminating zero, so one byte of the buffer is kept back for the one
    // added below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // Without a readable link the current folder stands in as the installation folder.
    if (n <= 0) return ".";
    path[n] = 0;
    std::string p(path);
    return p.substr(0, p.find_last_of('/'));
}

// The extension in lower case and without its dot, or "" when the last path component has none:
// "sets/Piano.SF2" gives "sf2", while in "sets.v2/piano" the dot comes before the last slash and
// belongs to a folder.
std::string lowerExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // the bytes of a UTF-8 name can be where char is signed.
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// SFZ files and their includes are read up to 16 MiB each.
constexpr std::size_t kMaxSfzBytes = std::size_t(16) << 20;

// BANK:PROGRAM, each 0..65535; false with what is wrong with the text.
bool parsePreset(const std::string& v, int& bank, int& program, std::string& error) {
    auto number = [](const std::string& t, long& out) {
        // Only digits pass, since strtol by itself would also accept leading spaces, a sign or
        // trailing text. Nine digits at most keep the value below 2^31, so strtol cannot overflow
        // even with a 32-bit long; the range check further down then sees the true number.
        if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::strtol(t.c_str(), nullptr, 10);
        return true;
    };
    const std::size_t colon = v.find(':');
    long b = 0, p = 0;
    // The split is at the first colon, so "0:48:1" leaves "48:1" as the program and is refused for
    // its second colon. An empty half, as in ":48", is refused too.
    if (colon == std::string::npos || !number(v.substr(0, colon), b) || !number(v.substr(colon + 1), p)) {
        error = "--preset \"" + v + "\" is not BANK:PROGRAM (two whole numbers, such as 0:48)";
        return false;
    }
    if (b > 65535 || p > 65535) {
        error = "--preset " + v + ": bank and program go up to 65535";
        return false;
    }
    // Written only once both halves have passed, so a failed call leaves the caller's bank and
    // program as they were.
    bank = static_cast<int>(b);
    program = static_cast<int>(p);
    return true;
}

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: ivorel-import [--install FOLDER] [--name NAME] [--preset BANK:PROGRAM] [--list] INPUT\n"
                 "  INPUT              an .sf2 file, an .sfz file, or a folder of WAV/FLAC/AIFF files whose\n"
                 "                     names end in a note (Flute_A4.wav, Kick_36.flac)\n"
                 "  --install FOLDER   installation folder (default: the folder of this program)\n"
                 "  --name NAME        name of the new sample set (default: the preset, file or folder name)\n"
                 "  --preset B:P       the SF2 preset to import, bank and program (default 0:0)\n"
                 "  --list             list the presets of an SF2 file (with --preset: the zones of one) and\n"
                 "                     change nothing\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string install, name, input, error;
    int bank = 0, program = 0;
    bool list = false, presetGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it. At the end of the
        // line it returns false, so the option's branch is not taken and a trailing "--name" ends
        // in the usage text. The value is not inspected: "--name --list" sets the name to
        // "--list".
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--install" && value(v)) {
            install = v;
        } else if (a == "--name" && value(v)) {
            name = v;
        } else if (a == "--preset" && value(v)) {
            if (!parsePreset(v, bank, program, error)) {
                std::fprintf(stderr, "ivorel-import: %s\n", error.c_str());
                return 2;
            }
            // Tells an explicit "--preset 0:0" from the default of the same value, because --list
            // prints zones for the first and the preset table for the second.
            presetGiven = true;
        } else if (!a.empty() && a[0] != '-' && input.empty()) {
            // Only one input is accepted; a second one falls through to the usage error, as does
            // an unknown option.
            input = a;
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (input.empty()) return usage(stderr), 2;
    if (install.empty()) install = executableFolder();

    import::ImportResult result;
    struct stat st;
    if (::stat(input.c_str(), &st) != 0) return fail("cannot find " + input);
    const std::string ext = lowerExtension(input);
    // Tested before the extension, so a folder named "strings.sf2" is still read as a folder.
    if (S_ISDIR(st.st_mode)) {
        if (list) return fail("--list needs an SF2 file");
        if (!import::folderZones(input, result, error)) return fail(error);
    } else if (ext == "sf2") {
        // Read, not mapped: a file cut short meanwhile reads short instead of
        // faulting. Of the sample data only the chosen preset's samples are
        // read, as its zones are copied out.
        import::Sf2Image image;
        if (!image.open(input, error)) return fail(error);
        import::Sf2File sf2;
        if (!sf2.parse(image.data(), image.size(), error)) return fail(input + ": " + error);
        // The reader holds image by reference. That is sound because image is declared before sf2
        // and so is destroyed after it; keep the two in this order.
        sf2.setRangeReader([&image](uint64_t offset, uint64_t bytes, std::string& why) {
            return image.readRange(offset, bytes, why);
        });
        // Goes through the same presetZones call as an import, so the listing shows the zones that
        // would be installed, then returns before anything is written.
        if (list && presetGiven) {
            if (!sf2.presetZones(bank, program, result, error)) return fail(input + ": " + error);
            for (const import::SourceZone& z : result.zones)
                std::printf("keys %3d-%-3d  velocities %3d-%-3d  root %3d  tune %+.2f  gain %.3f  pan %+.2f  %s%s\n",
                            z.keyLow, z.keyHigh, z.velLow, z.velHigh, z.rootKey, z.tune, z.gain, z.pan,
                            z.loop ? "looped" : "one-shot",
                            z.sourceVoices > 1 ? "  stereo pair"
                            : z.channel == 1   ? "  left channel"
                            : z.channel == 2   ? "  right channel"
                                               : "");
            return 0;
        }
        if (list) {
            for (const import::Sf2PresetInfo& p : sf2.presets())
                std::printf("%3d:%-3d  %-20s  %d zones\n", p.bank, p.program, p.name.c_str(), p.zoneCount);
            return 0;
        }
        if (!sf2.presetZones(bank, program, result, error)) return fail(input + ": " + error);
    } else if (ext == "sfz") {
        if (list) return fail("--list needs an SF2 file");
        std::string text;
        if (!import::readInputFile(input, kMaxSfzBytes, text, error)) return fail(error);
        const std::size_t slash = input.find_last_of('/');
        // "sets/piano.sfz" gives "sets" and a bare "piano.sfz" gives ".", so joining with "/"
        // works for both.
        const std::string folder = slash == std::string::npos ? "." : input.substr(0, slash);
        import::SfzParse parsed;
        // Every include, nested ones too, is resolved against the folder of the main SFZ file, not
        // that of the file naming it.
        auto include = [&](const std::string& file, std::string& out, std::string& why) {
            return import::readInputFile(folder + "/" + file, kMaxSfzBytes, out, why);
        };
        if (!import::parseSfz(text, input, include, parsed, error)) return fail(error);
        if (!import::sfzZones(parsed, folder, result, error)) return fail(error);
        const std::string stem = input.substr(slash == std::string::npos ? 0 : slash + 1);
        // Drops the four characters of ".sfz", whose presence in any case the extension test has
        // established: "Piano.SFZ" suggests "Piano".
        result.suggestedName = stem.substr(0, stem.size() - 4);
    } else {
        return fail(input + " is neither an .sf2 file, an .sfz file nor a folder");
    }
    // Ignored items are a warning only; the import goes on.
    if (!result.ignored.empty()) {
        std::string line;
        for (const std::string& s : result.ignored) line += (line.empty() ? "" : ", ") + s;
        std::fprintf(stderr, "ivorel-import: ignored: %s\n", line.c_str());
    }
    import::InstallOptions o;
    o.folder = install;
    // A name from --name and a suggested one are both sanitised here, and the final message prints
    // the result.
    o.name = import::sanitiseName(name.empty() ? result.suggestedName : name);
    std::vector<std::string> notes;
    o.notes = &notes;
    o.waiting = [](const std::string& message) { std::fprintf(stderr, "ivorel-import: %s\n", message.c_str()); };
    // The zones are moved out, so result.zones must not be used after this call. A negative return
    // means failure; otherwise it is the number of the new set.
    const int n = import::installSet(std::move(result.zones), o, error);
    // Printed before the result is checked, so notes gathered ahead of a failure are shown as
    // well.
    for (const std::string& line : notes) std::fprintf(stderr, "ivorel-import: %s\n", line.c_str());
    if (n < 0) return fail(error);
    // After an import, standard output carries just the set number, for a script to capture;
    // messages for people go to standard error. The menu entry is one higher than the set: set 12
    // is entry 13.
    std::printf("%d\n", n);
    std::fprintf(stderr, "ivorel-import: installed \"%s\" as sample set %d (Multisample %d, menu entry %d)\n",
                 o.name.c_str(), n, n, n + 1);
    return 0;
}
