// ivorel-import: turns an SF2 preset, an SFZ instrument or a folder of audio
// files into a sample set of the instrument's installation.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/import/FolderReader.h"
#include "tools/import/Sf2Reader.h"
#include "tools/import/SetWriter.h"
#include "tools/import/SfzReader.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "ivorel-import: %s\n", message.c_str());
    return 1;
}

std::string executableFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string p(path);
    return p.substr(0, p.find_last_of('/'));
}

std::string lowerExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// A read-only mapping of a whole file.
struct Mapped {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    ~Mapped() {
        if (data) ::munmap(const_cast<uint8_t*>(data), size);
    }
    bool open(const std::string& path, std::string& error) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) ::close(fd);
            error = "cannot read " + path;
            return false;
        }
        size = static_cast<std::size_t>(st.st_size);
        if (size == 0) {
            ::close(fd);
            error = path + " is empty";
            return false;
        }
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED) {
            error = "cannot map " + path;
            return false;
        }
        data = static_cast<const uint8_t*>(p);
        return true;
    }
};

bool readText(const std::string& path, std::string& text) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (16 << 20)) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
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
    std::string install, name, input;
    int bank = 0, program = 0;
    bool list = false, presetGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
            char* end = nullptr;
            const long b = std::strtol(v.c_str(), &end, 10);
            if (!end || *end != ':' || b < 0 || b > 65535) return usage(stderr), 2;
            const char* p = end + 1;
            const long pr = std::strtol(p, &end, 10);
            if (end == p || *end != 0 || pr < 0 || pr > 65535) return usage(stderr), 2;
            bank = static_cast<int>(b);
            presetGiven = true;
            program = static_cast<int>(pr);
        } else if (!a.empty() && a[0] != '-' && input.empty()) {
            input = a;
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (input.empty()) return usage(stderr), 2;
    if (install.empty()) install = executableFolder();

    std::string error;
    import::ImportResult result;
    struct stat st;
    if (::stat(input.c_str(), &st) != 0) return fail("cannot find " + input);
    const std::string ext = lowerExtension(input);
    Mapped mapped;
    if (S_ISDIR(st.st_mode)) {
        if (list) return fail("--list needs an SF2 file");
        if (!import::folderZones(input, result, error)) return fail(error);
    } else if (ext == "sf2") {
        if (!mapped.open(input, error)) return fail(error);
        import::Sf2File sf2;
        if (!sf2.parse(mapped.data, mapped.size, error)) return fail(input + ": " + error);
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
        if (!readText(input, text)) return fail("cannot read " + input);
        const std::size_t slash = input.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : input.substr(0, slash);
        import::SfzParse parsed;
        auto include = [&](const std::string& file, std::string& out) { return readText(folder + "/" + file, out); };
        if (!import::parseSfz(text, input, include, parsed, error)) return fail(error);
        if (!import::sfzZones(parsed, folder, result, error)) return fail(error);
        const std::string stem = input.substr(slash == std::string::npos ? 0 : slash + 1);
        result.suggestedName = stem.substr(0, stem.size() - 4);
    } else {
        return fail(input + " is neither an .sf2 file, an .sfz file nor a folder");
    }
    if (!result.ignored.empty()) {
        std::string line;
        for (const std::string& s : result.ignored) line += (line.empty() ? "" : ", ") + s;
        std::fprintf(stderr, "ivorel-import: ignored: %s\n", line.c_str());
    }
    import::InstallOptions o;
    o.folder = install;
    o.name = import::sanitiseName(name.empty() ? result.suggestedName : name);
    std::vector<std::string> notes;
    o.notes = &notes;
    const int n = import::installSet(std::move(result.zones), o, error);
    for (const std::string& line : notes) std::fprintf(stderr, "ivorel-import: %s\n", line.c_str());
    if (n < 0) return fail(error);
    std::printf("%d\n", n);
    std::fprintf(stderr, "ivorel-import: installed \"%s\" as sample set %d (Multisample %d, menu entry %d)\n",
                 o.name.c_str(), n, n, n + 1);
    return 0;
}
