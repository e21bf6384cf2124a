/*
 * Turns presets of one SoundFont into the recorded sample sets of a content folder. A fixed table
 * names each set and the bank and program it is taken from; the writer maps the SoundFont into
 * memory, parses it once, then walks the table in order, extracting a preset's zones and handing
 * them to the set installer. Set numbers come from that order, so the sets numbered below
 * firstRecordedSet() have to be in place before the writer runs. The first failure ends the run.
 */
#include "tools/content/RecordedSets.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tools/content/SampleSets.h"
#include "tools/import/SetWriter.h"
#include "tools/import/Sf2Reader.h"

namespace content {
namespace {

// Row order is part of the content: row k has to become set firstRecordedSet() + k, so Rec-Kit, at
// index 9, is set kNumSets + 9. Inserting or moving a row renumbers the sets after it and breaks
// programs that refer to them by number. Bank 128 is where SoundFonts keep percussion presets.
const RecordedSet kRecorded[kNumRecordedSets] = {
    {"Rec-Grand", "Grand", 0, 0, {48, 60, 72}, 'k'},
    {"Rec-StageEP", "Stage EP", 0, 4, {48, 60, 72}, 'k'},
    {"Rec-Drawbar", "Drawbar", 0, 16, {48, 60, 72}, 'h'},
    {"Rec-Strings", "Strings", 0, 48, {48, 60, 72}, 'h'},
    {"Rec-Choir", "Choir", 0, 52, {48, 60, 72}, 'h'},
    {"Rec-Brass", "Brass", 0, 61, {48, 60, 72}, 'h'},
    {"Rec-Nylon", "Nylon", 0, 24, {48, 60, 72}, 'p'},
    {"Rec-FingerBass", "Bass", 0, 33, {28, 40, 52}, 'p'},
    {"Rec-Flute", "Flute", 0, 73, {60, 72, 84}, 'h'},
    {"Rec-Kit", "Kit", 128, 0, {36, 38, 42}, 'd'},
    // Soundpack 2.
    {"Rec-Harpsichord", "Harpsichord", 0, 6, {48, 60, 72}, 'p'},
    {"Rec-Celesta", "Celesta", 0, 8, {60, 72, 84}, 'k'},
    {"Rec-Vibes", "Vibes", 0, 11, {48, 60, 72}, 'k'},
    {"Rec-Marimba", "Marimba", 0, 12, {48, 60, 72}, 'k'},
    {"Rec-Tubular", "Tubular Bell", 0, 14, {60, 67, 72}, 'k'},
    {"Rec-ChurchOrgan", "Pipe Organ", 0, 19, {48, 60, 72}, 'h'},
    {"Rec-Accordion", "Accordion", 0, 21, {48, 60, 72}, 'h'},
    {"Rec-Harmonica", "Harmonica", 0, 22, {60, 67, 72}, 'h'},
    {"Rec-SteelGuitar", "Steel Gtr", 0, 25, {48, 60, 72}, 'p'},
    {"Rec-JazzGuitar", "Jazz Gtr", 0, 26, {48, 60, 72}, 'p'},
    {"Rec-CleanGuitar", "Clean Gtr", 0, 27, {48, 60, 72}, 'p'},
    {"Rec-Overdrive", "Drive Gtr", 0, 29, {48, 60, 72}, 'h'},
    {"Rec-AcousticBass", "Upright", 0, 32, {28, 40, 52}, 'p'},
    {"Rec-Fretless", "Fretless", 0, 35, {28, 40, 52}, 'p'},
    {"Rec-SlapBass", "Slap Bass", 0, 36, {28, 40, 52}, 'p'},
    {"Rec-Violin", "Violin", 0, 40, {60, 67, 79}, 'h'},
    // Soundpack 3.
    {"Rec-Cello", "Cello", 0, 42, {36, 48, 60}, 'h'},
    {"Rec-Pizzicato", "Pizzicato", 0, 45, {48, 60, 72}, 'p'},
    {"Rec-Harp", "Harp", 0, 46, {48, 60, 72}, 'p'},
    {"Rec-Timpani", "Timpani", 0, 47, {36, 43, 48}, 'k'},
    {"Rec-Trumpet", "Trumpet", 0, 56, {60, 67, 72}, 'h'},
    {"Rec-Trombone", "Trombone", 0, 57, {40, 48, 60}, 'h'},
    {"Rec-FrenchHorn", "Horn", 0, 60, {48, 55, 60}, 'h'},
    {"Rec-AltoSax", "Alto Sax", 0, 65, {55, 60, 67}, 'h'},
    {"Rec-TenorSax", "Tenor Sax", 0, 66, {48, 55, 60}, 'h'},
    {"Rec-Oboe", "Oboe", 0, 68, {60, 67, 72}, 'h'},
    {"Rec-Clarinet", "Clarinet", 0, 71, {55, 60, 67}, 'h'},
    {"Rec-PanFlute", "Pan Flute", 0, 75, {60, 72, 79}, 'h'},
    {"Rec-Banjo", "Banjo", 0, 105, {48, 60, 72}, 'p'},
    {"Rec-Kalimba", "Kalimba", 0, 108, {60, 67, 72}, 'k'},
    {"Rec-SteelDrum", "Steel Drum", 0, 114, {60, 67, 72}, 'k'},
    {"Rec-WarmPad", "Warm Pad", 0, 89, {48, 60, 72}, 'h'},
};
}  // namespace

// An index out of range yields the first or last row instead of failing.
const RecordedSet& recordedSet(int k) { return kRecorded[std::clamp(k, 0, kNumRecordedSets - 1)]; }
int firstRecordedSet() { return kNumSets; }

// Returns false with the reason in error. Sets installed before a failure stay in the folder.
bool writeRecordedSets(const std::string& folder, const std::string& soundFont, std::string& error, double* seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = ::open(soundFont.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        error = "cannot read " + soundFont;
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // The mapping outlives the descriptor, which can therefore be closed at once. An empty file
    // ends in the error below, because mmap refuses a length of 0.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        error = "cannot map " + soundFont;
        return false;
    }
    import::Sf2File sf2;
    bool ok = sf2.parse(static_cast<const uint8_t*>(map), size, error);
    for (int k = 0; ok && k < kNumRecordedSets; ++k) {
        const RecordedSet& r = kRecorded[k];
        std::error_code ec;
        // Clears what an earlier run left under this name. With ec passed, a folder or descriptor
        // that isn't there raises no exception.
        std::filesystem::remove_all(folder + "/" + r.name, ec);
        std::filesystem::remove(folder + "/" + r.name + ".SF.txt", ec);
        import::ImportResult zones;
        if (!sf2.presetZones(r.bank, r.program, zones, error)) {
            ok = false;
            break;
        }
        import::InstallOptions o;
        o.folder = folder;
        o.name = r.name;
        // hardware_concurrency() may return 0 when the count is unknown, which becomes 1 thread;
        // 16 cores are held to 8.
        o.threads = static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
        // Extended sets: loops, stereo pairs, every velocity layer and the
        // SoundFont's velocity curve and envelopes, as the source plays them.
        o.syncToDisk = false;  // a build folder: made again when lost
        const int n = import::installSet(std::move(zones.zones), o, error);
        // A number other than the expected one means the folder's list didn't hold just the sets
        // before this one. A negative n is the installer's own failure, so its error text is kept.
        if (n != firstRecordedSet() + k) {
            if (n >= 0) error = std::string(r.name) + " became set " + std::to_string(n);
            ok = false;
        }
    }
    ::munmap(map, size);
    // Also filled in when parsing or a set failed, but left untouched by the early returns above.
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return ok;
}

}  // namespace content
