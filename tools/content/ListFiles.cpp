// ivorel-content-files: lists the factory content of an installation folder
// as the instrument reads it, one path a line, relative to the folder: the
// sample-set list, the bank files there (IvorelSoundpack0.bnk and the
// soundpacks 1 to 3), and every listed set's descriptor with the raw files
// its zones name. The packaging scripts (cmake/Installation.cmake) take the
// content of an installation from it. Exits 1, naming each missing file on
// stderr, when the list, the base bank, a descriptor or a sample is missing.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/base/FileRead.h"
#include "core/base/Parameters.h"
#include "engine/SampleSetFormat.h"

namespace {

constexpr int kSoundpackFiles = 4;  // IvorelSoundpack0.bnk .. IvorelSoundpack3.bnk

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ivorel-content-files INSTALLATION_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::string> files;
    int missing = 0;
    auto need = [&](const std::string& name) {
        if (ivorel::isRegularFile(folder + "/" + name)) {
            files.push_back(name);
            return true;
        }
        std::fprintf(stderr, "ivorel-content-files: missing %s/%s\n", folder.c_str(), name.c_str());
        ++missing;
        return false;
    };
    std::string list;
    if (need("sf.txt")) ivorel::readRegularFile(folder + "/sf.txt", ivorel::kListFileLimit, list);
    need("IvorelSoundpack0.bnk");
    for (int n = 1; n < kSoundpackFiles; ++n) {
        const std::string bank = "IvorelSoundpack" + std::to_string(n) + ".bnk";
        if (ivorel::isRegularFile(folder + "/" + bank)) files.push_back(bank);
    }
    std::set<std::string> samples;
    for (const std::string& name : ivorel::parseSampleSetNames(list, ivorel::kNumSampleSets)) {
        if (name.empty() || !need(name + ".SF.txt")) continue;
        for (const std::string& path : ivorel::sampleFilesOf(folder + "/" + name + ".SF.txt")) {
            const std::string relative = path.substr(folder.size() + 1);
            // An installation is one folder: a sample outside it is not part of it.
            if (relative.rfind("../", 0) == 0 || relative.find("/../") != std::string::npos) {
                std::fprintf(stderr, "ivorel-content-files: %s.SF.txt names %s, outside the folder\n", name.c_str(),
                             relative.c_str());
                ++missing;
                continue;
            }
            if (samples.insert(relative).second) need(relative);
        }
    }
    for (const std::string& f : files) std::printf("%s\n", f.c_str());
    return missing ? 1 : 0;
}
