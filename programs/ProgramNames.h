#pragma once
// The program-name generator of the "changepatchnames" command: a name from
// the program's effect type and sample set, made unique against the names
// of all lower-numbered programs and kept within 23 characters.
#include <string>

#include "core/base/Parameters.h"

namespace ivorel {

// Short word for an effect-type value (the stored EffType, compared as a
// number): "Reso", "Flange", "FBank", "Bandp", "Reverb", "XFade", "Sub",
// "Amp", "Dist", or "Sonic" for the pitch shifter and every gap.
const char* effectWord(float effectType);

// The two fields of a sample-set name, cut at "-" (a "-" in the first
// position does not count).
struct SampleSetFields {
    std::string first;
    std::string second;
    bool hasDash = false;
};
SampleSetFields sampleSetFields(const std::string& name);

// A sample-set list entry reduced to its name: the text after its last
// folder separator without the ".SF.txt" ending (its last 7 characters).
std::string sampleSetShortName(const std::string& listEntry);

// Even programs use the first field; odd ones the second field when it is
// longer than 2 characters, else the first.
std::string sampleWord(int program, const std::string& sampleSetName);

// Drops leading words while the name has 23 or more characters; a single
// word that is still too long is cut to 23 characters.
std::string shortenName(std::string name);

// The generated name of program p (0..1023), given the sample-set name of
// the program (empty when its set number selects no list entry). Only the
// names of programs below p are consulted.
std::string generateName(const ProgramRecord* bank, int p, const std::string& sampleSetName);

// Copies text into a record's name field: at most 23 characters and the
// terminator.
void storeName(ProgramRecord& record, const std::string& text);

}  // namespace ivorel
