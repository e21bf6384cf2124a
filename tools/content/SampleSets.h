#pragma once
// The factory sample sets: synthesised multisamples written as raw 16-bit
// mono files with one text descriptor per set and the set list "sf.txt".
#include <cstdint>
#include <string>
#include <vector>

namespace content {

constexpr double kRate = 44100.0;  // raw samples play one sample per frame at 44.1 kHz

// Set numbers, in the order of the set list (the value of `Multisample`).
enum SetId : int {
    kTinePiano = 0,
    kPluckString,
    kMallet,
    kOrgan,
    kStringPad,
    kBass,
    kBell,
    kDrumKit,
    kChoir,
    kSawLead,
    kSoftSine,
    kNumSets
};

struct SetInfo {
    const char* name;  // file name stem and list entry
    bool looped;
    bool detunedLayers;  // loops that hold several slightly detuned copies, which beat
    int testNotes[3];    // MIDI notes that sound in this set (checked by the tests)
};
const SetInfo& setInfo(int set);

// One zone as it goes into a descriptor.
struct Zone {
    std::string fileName;  // relative to the descriptor's folder, without ".raw"
    bool looped = false;
    // Looped over exactly its samples but the last three: written as a loop
    // inside the sample of an extended descriptor, which plays it as it is
    // instead of crossfading it with itself.
    bool exactLoop = false;
    int keyLow = 0, keyHigh = 127;  // key numbers (MIDI note + 12)
    int velocityLow = 0, velocityHigh = 127;
    float gainLeft = 1.0f, gainRight = 1.0f;
    float pitchOffset = 0.0f;  // 60 - the MIDI note the sample was made at
    float tune = 0.0f;         // semitones that correct the synthesised pitch
    std::vector<int16_t> samples;
};

// Synthesises every zone of a set.
std::vector<Zone> buildSet(int set);

std::string descriptorText(const std::string& title, const std::vector<Zone>& zones);

// Writes sf.txt, every descriptor and every raw file into folder (which must
// exist). Returns false with a message when a file cannot be written.
bool writeSampleSets(const std::string& folder, std::string& error, uint64_t* bytesWritten = nullptr);

}  // namespace content
