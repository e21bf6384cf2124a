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

const RecordedSet kRecorded[kNumRecordedSets] = {
    {"Rec-Grand", "Grand", 0, 0, {48, 60, 72}},        {"Rec-StageEP", "Stage EP", 0, 4, {48, 60, 72}},
    {"Rec-Drawbar", "Drawbar", 0, 16, {48, 60, 72}},   {"Rec-Strings", "Strings", 0, 48, {48, 60, 72}},
    {"Rec-Choir", "Choir", 0, 52, {48, 60, 72}},       {"Rec-Brass", "Brass", 0, 61, {48, 60, 72}},
    {"Rec-Nylon", "Nylon", 0, 24, {48, 60, 72}},       {"Rec-FingerBass", "Bass", 0, 33, {28, 40, 52}},
    {"Rec-Flute", "Flute", 0, 73, {60, 72, 84}},       {"Rec-Kit", "Kit", 128, 0, {36, 38, 42}},
};

}  // namespace

const RecordedSet& recordedSet(int k) { return kRecorded[std::clamp(k, 0, kNumRecordedSets - 1)]; }
int firstRecordedSet() { return kNumSets; }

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
        o.threads = static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
        // Layers of one sample at several levels become one zone: the programs'
        // Velo gives the velocity response, and the content stays small.
        o.mergeVelocityLayers = true;
        o.syncToDisk = false;  // a build folder: made again when lost
        const int n = import::installSet(std::move(zones.zones), o, error);
        if (n != firstRecordedSet() + k) {
            if (n >= 0) error = std::string(r.name) + " became set " + std::to_string(n);
            ok = false;
        }
    }
    ::munmap(map, size);
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return ok;
}

}  // namespace content
