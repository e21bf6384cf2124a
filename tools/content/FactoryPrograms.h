#pragma once
// The 256 factory programs of groups G1 to G4, written as the base bank file.
#include <string>
#include <vector>

#include "core/Parameters.h"

namespace content {

struct FactoryProgram {
    ivorel::ProgramRecord record;
    int set;         // sample set number (value 9)
    bool plain;      // no effect, no modulation: the instrument's dry sound
};

// All 256 programs in bank order (program p = 64 x group + position).
const std::vector<FactoryProgram>& factoryPrograms();

// The 52224-byte image of the base bank file, little-endian.
std::vector<unsigned char> bankImage();
bool writeBank(const std::string& path, std::string& error);

}  // namespace content
