#pragma once
// Recorded factory instruments: presets of the General MIDI SoundFont that
// Debian ships as fluid-soundfont-gm (FluidR3, MIT licence), imported into
// sample sets that follow the synthesised ones in the set list.
#include <string>

namespace content {

struct RecordedSet {
    const char* name;   // set name and file stem
    const char* shown;  // instrument word of its program names
    int bank, program;  // preset in the SoundFont
    int testNotes[3];   // MIDI notes that sound in this set
    char kind;          // 'k' struck keys, 'h' held, 'p' plucked, 'd' drums: how its programs' voices play it
};

// Sets 0..9 carry soundpack 1, sets 10..25 soundpack 2 and 26..41 soundpack 3.
constexpr int kNumRecordedSets = 42;
constexpr int kPack1Sets = 10;
constexpr int kSetsPerLaterPack = 16;
const RecordedSet& recordedSet(int k);  // k = 0..kNumRecordedSets - 1

// The first set number of the recorded sets: right after the synthesised ones.
int firstRecordedSet();

// Imports every recorded set from the SoundFont into folder, after the
// synthesised sets are written (sf.txt then grows by kNumRecordedSets).
// Earlier copies of the recorded sets in folder are replaced.
bool writeRecordedSets(const std::string& folder, const std::string& soundFont, std::string& error,
                       double* seconds = nullptr);

}  // namespace content
