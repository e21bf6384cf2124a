#pragma once
// Recorded factory instruments: presets of the General MIDI SoundFont that
// Debian ships as fluid-soundfont-gm (FluidR3, MIT licence), imported into
// sample sets that follow the synthesised ones in the set list.
#include <string>

namespace content {

struct RecordedSet {
    const char* name;      // set name and file stem
    const char* shown;     // instrument word of its program names
    int bank, program;     // preset in the SoundFont
    int testNotes[3];      // MIDI notes that sound in this set
};

constexpr int kNumRecordedSets = 10;
const RecordedSet& recordedSet(int k);  // k = 0..kNumRecordedSets - 1

// The first set number of the recorded sets: right after the synthesised ones.
int firstRecordedSet();

// Imports every recorded set from the SoundFont into folder, after the
// synthesised sets are written (sf.txt then grows by kNumRecordedSets).
// Earlier copies of the recorded sets in folder are replaced.
bool writeRecordedSets(const std::string& folder, const std::string& soundFont, std::string& error,
                       double* seconds = nullptr);

}  // namespace content
