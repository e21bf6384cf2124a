#pragma once
// The LV2 plug-in's saved state as plain data: the whole bank as the VST 2
// bank chunk, the current program, the learned controller map and the
// sample set of the current program by name (no path: the state plays back
// on another machine with the same sets). Checking and applying are apart,
// so a hostile or truncated state changes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ivorel {
class Session;
}

namespace ivorel::lv2 {

struct SavedState {
    std::optional<std::vector<uint8_t>> bank;      // kBankBytes
    std::optional<int64_t> program;                // 0..1023
    std::optional<std::vector<uint8_t>> learnMap;  // kMapFileBytes
    std::optional<std::string> sampleSet;          // a set name of sf.txt
};

// The state of the session now. Any thread but the audio thread.
SavedState captureState(Session& session);
// Why the state cannot be restored, "" when it can. Missing parts are fine
// (they stay as they are).
std::string checkState(const SavedState& state);
// Applies a state checkState accepted: the bank, the controller map, the
// program, then the sample set named (when the installation has it; a set
// it lacks leaves the program's own). Not concurrently with the audio thread.
void applyState(Session& session, const SavedState& state);

// The name of set n as sf.txt lists it ("" when there is none), and the
// number of the set with that name (-1 when none).
std::string sampleSetName(const Session& session, int n);
int sampleSetNumber(const Session& session, const std::string& name);

}  // namespace ivorel::lv2
