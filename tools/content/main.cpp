// Builds the factory content into a folder: the sample-set list, the
// descriptors and raw samples of every set, and the base bank file; with the
// General MIDI SoundFont given, also the recorded sets and soundpacks 1 to 3.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "tools/content/FactoryPrograms.h"
#include "tools/content/RecordedSets.h"
#include "tools/content/SampleSets.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: ivorel-content OUTPUT_FOLDER [GM_SOUNDFONT.sf2]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string soundFont = argc == 3 ? argv[2] : "";
    ::mkdir(folder.c_str(), 0755);
    auto t0 = std::chrono::steady_clock::now();
    std::string error;
    uint64_t bytes = 0;
    if (!content::writeSampleSets(folder, error, &bytes) ||
        !content::writeBank(folder + "/IvorelSoundpack0.bnk", error)) {
        std::fprintf(stderr, "ivorel-content: %s\n", error.c_str());
        return 1;
    }
    const std::string pack1 = folder + "/IvorelSoundpack1.bnk";
    const std::string pack2 = folder + "/IvorelSoundpack2.bnk", pack3 = folder + "/IvorelSoundpack3.bnk";
    int sets = content::kNumSets;
    double importSeconds = 0.0;
    if (!soundFont.empty()) {
        if (!content::writeRecordedSets(folder, soundFont, error, &importSeconds) ||
            !content::writeBank(pack1, content::recordedPrograms(), error) ||
            !content::writeBank(pack2, content::laterPackPrograms(2), error) ||
            !content::writeBank(pack3, content::laterPackPrograms(3), error)) {
            std::fprintf(stderr, "ivorel-content: %s\n", error.c_str());
            return 1;
        }
        sets += content::kNumRecordedSets;
    } else {
        // Without the SoundFont the recorded sets and their soundpack are not part of the content.
        std::error_code ec;
        std::filesystem::remove(pack1, ec);
        std::filesystem::remove(pack2, ec);
        std::filesystem::remove(pack3, ec);
        for (int k = 0; k < content::kNumRecordedSets; ++k) {
            std::filesystem::remove_all(folder + "/" + content::recordedSet(k).name, ec);
            std::filesystem::remove(folder + "/" + content::recordedSet(k).name + ".SF.txt", ec);
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("factory content: %d sample sets, %.1f MB of synthesised samples, %d programs, %.2f s", sets,
                bytes / 1e6, soundFont.empty() ? 256 : 1024, s);
    if (!soundFont.empty()) std::printf(" (recorded sets imported in %.2f s)", importSeconds);
    std::printf("\n");
    return 0;
}
