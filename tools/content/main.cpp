// Builds the factory content into a folder: the sample-set list, the
// descriptors and raw samples of every set, and the base bank file.
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "tools/content/FactoryPrograms.h"
#include "tools/content/SampleSets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ivorel-content OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    ::mkdir(folder.c_str(), 0755);
    auto t0 = std::chrono::steady_clock::now();
    std::string error;
    uint64_t bytes = 0;
    if (!content::writeSampleSets(folder, error, &bytes) ||
        !content::writeBank(folder + "/IvorelSoundpack0.bnk", error)) {
        std::fprintf(stderr, "ivorel-content: %s\n", error.c_str());
        return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("factory content: %d sample sets, %.1f MB of samples, 256 programs, %.2f s\n", content::kNumSets,
                bytes / 1e6, s);
    return 0;
}
