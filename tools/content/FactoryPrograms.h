#pragma once
// The 256 factory programs of groups G1 to G4, written as the base bank file.
#include <set>
#include <string>
#include <vector>

#include "core/base/Parameters.h"

namespace content {

struct FactoryProgram {
    ivorel::ProgramRecord record;
    int set;     // sample set number (value 9)
    bool plain;  // no effect, no modulation: the instrument's dry sound
};

// All 256 programs in bank order (program p = 64 x group + position).
const std::vector<FactoryProgram>& factoryPrograms();

// The 256 programs of soundpack 1, on the recorded sets.
const std::vector<FactoryProgram>& recordedPrograms();
// The 256 programs of soundpack 2 or 3, on the later recorded sets.
const std::vector<FactoryProgram>& laterPackPrograms(int pack);

// wanted, or, when a factory program already has that name (taken) or it is
// too long for the 23 characters of a name, "Real " and wanted, or failing
// that wanted cut short with a number: a name no program in taken has.
std::string uniqueProgramName(const std::string& wanted, const std::set<std::string>& taken);

// The 52224-byte image of a bank file, little-endian: the base bank, or any
// 256 programs.
std::vector<unsigned char> bankImage();
std::vector<unsigned char> bankImage(const std::vector<FactoryProgram>& programs);
bool writeBank(const std::string& path, std::string& error);
bool writeBank(const std::string& path, const std::vector<FactoryProgram>& programs, std::string& error);

}  // namespace content
