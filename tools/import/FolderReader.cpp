/*
 * Turns a folder of single-note recordings into key zones, taking each root note from the file
 * name. folderZones() collects the audio files whose names noteAtEnd() can read, sorts them by
 * root, refuses duplicates, and then loads each file and gives it the keys around its root. The
 * key ranges are worked out from neighbours in the sorted list, so sorting and the duplicate check
 * must come first.
 */
#include "tools/import/FolderReader.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>

#include "tools/import/AudioFile.h"

namespace import {
namespace {
constexpr uint64_t kMaxSourceFrames = uint64_t(1) << 28;  // 1 GiB of source audio as floats
}  // namespace

int noteAtEnd(const std::string& stem) {
    // The longest tail of at most 5 characters that reads as a note, taken
    // after a separator or at a change from letters to the note.
    for (std::size_t len = std::min<std::size_t>(5, stem.size()); len >= 1; --len) {
        const std::string tail = stem.substr(stem.size() - len);
        const std::size_t at = stem.size() - len;
        const int n = parseNoteName(tail);
        // A tail that is no note, or one that fails the boundary checks below, just leads to the
        // next shorter tail. An empty stem never enters the loop and gives -1.
        if (n < 0) continue;
        if (at == 0) return n;
        const char before = stem[at - 1];
        if (before == '_' || before == '-' || before == ' ' || before == '.') return n;
        // "Flute60": two or three digits after a letter are a note number; a
        // single digit there counts takes and versions ("README_take2", "Mix1").
        if (len >= 2 && std::isdigit(static_cast<unsigned char>(tail[0])) &&
            !std::isdigit(static_cast<unsigned char>(before)))
            return n;
    }
    return -1;
}

bool folderZones(const std::string& folder, ImportResult& out, std::string& error) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
        error = "cannot open the folder " + folder;
        return false;
    }
    struct File {
        std::string name;
        int root;
    };
    std::vector<File> files;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        const std::size_t dot = n.rfind('.');
        // Skips names without an extension and those whose only dot comes first, such as ".wav".
        if (dot == std::string::npos || dot == 0) continue;
        std::string ext = n.substr(dot + 1);
        // Lower case lets "C4.WAV" through; the unsigned char cast is needed because tolower is
        // undefined for negative values.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != "wav" && ext != "flac" && ext != "aif" && ext != "aiff") continue;
        const int root = noteAtEnd(n.substr(0, dot));
        if (root < 0) {
            out.ignored.push_back(n + " (no note at the end of its name)");
            continue;
        }
        files.push_back({n, root});
    }
    ::closedir(d);
    // readdir gives no fixed order. Sorting by root puts equal notes side by side for the check
    // below, and the name as tie-break keeps its message the same from run to run.
    std::sort(files.begin(), files.end(),
              [](const File& a, const File& b) { return a.root != b.root ? a.root < b.root : a.name < b.name; });
    for (std::size_t i = 1; i < files.size(); ++i)
        if (files[i].root == files[i - 1].root) {
            error =
                files[i - 1].name + " and " + files[i].name + " name the same note " + std::to_string(files[i].root);
            return false;
        }
    if (files.empty()) {
        error = "no WAV, FLAC or AIFF file in " + folder + " has a note at the end of its name";
        return false;
    }
    uint64_t sourceFrames = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto audio = std::make_shared<SourceAudio>();
        auto right = std::make_shared<SourceAudio>();
        FileLoop loop;
        std::string why;
        // A single unreadable file fails the whole import; zones of earlier files are then already
        // in out.
        if (!readAudioFile(folder + "/" + files[i].name, *audio, loop, why, right.get())) {
            error = why;
            return false;
        }
        if ((sourceFrames += audio->frames.size()) > kMaxSourceFrames) {
            error = "the audio files in " + folder + " add up to more than 2^28 frames";
            return false;
        }
        SourceZone z;
        // The note in the name decides; a root key stored in the file is not used.
        z.rootKey = files[i].root;
        // Neighbours split the keys between their roots at the midpoint, rounded down. Roots 60
        // and 67 give 127 / 2 = 63, so the first zone ends at 63 and the second starts at 64. The
        // outer zones stretch to 0 and 127, which leaves no gap or overlap.
        z.keyLow = i == 0 ? 0 : (files[i - 1].root + files[i].root) / 2 + 1;
        z.keyHigh = i + 1 == files.size() ? 127 : (files[i].root + files[i + 1].root) / 2;
        z.loop = loop.present;
        z.loopStart = loop.start;
        z.loopEnd = loop.end;
        z.audio = audio;
        z.audioKey = files[i].name;
        if (!right->frames.empty()) {
            // A stereo file: a zone per channel, each on its own side.
            SourceZone r = z;
            // The copy was taken first, so both zones share root, key range and loop and differ
            // only in channel, audio and audioKey.
            z.channel = 1;
            r.channel = 2;
            r.audio = right;
            r.audioKey = files[i].name + "#right";
            out.zones.push_back(std::move(z));
            out.zones.push_back(std::move(r));
            continue;
        }
        out.zones.push_back(std::move(z));
    }
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // "/samples/Piano/" gives "Piano". Without a slash, npos + 1 wraps to 0 and the whole string
    // is kept; the root folder "/" gives an empty name.
    out.suggestedName = base.substr(base.find_last_of('/') + 1);
    return true;
}

}  // namespace import
