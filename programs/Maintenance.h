#pragma once
// Whole-bank maintenance: moving programs into the block of the soundpack
// that owns their sample set, and the report of which programs use a set.
#include <cstdint>
#include <string>

#include "core/base/Parameters.h"

namespace ivorel {

// Owner of a sample-set number (the stored Multisample value, compared as a
// number): 0 for the base set (0..56), 1..3 for a soundpack, -1 for none.
int sampleSetOwner(float sampleSet);

// The pseudo-random sequence of the exchange partner search: integers
// 0..32767 from a linear congruential generator, state 1 at load time.
class MaintenanceRandom {
public:
    explicit MaintenanceRandom(uint32_t state = 1) : state_(state) {}
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fff);
    }
    uint32_t state() const { return state_; }

private:
    uint32_t state_;
};

// The generator shared by every instance in the process.
MaintenanceRandom& processRandom();

// Offset 0..253 in a home block for a drawn R (254 x R / 32767, truncated).
int partnerOffset(int r);

// Most draws spent on one exchange partner before the program is left where it is.
constexpr int kMaxPartnerDraws = 65536;

struct CheckWaveformsResult {
    int recorded = 0;  // programs found outside their soundpack's block
    int moved = 0;     // of those, exchanged into the block
};

// Moves every program whose sample set belongs to a soundpack into that
// soundpack's block (programs 256s..256s+255), exchanging it with a random
// program among the block's first 254 that uses a base sample set. A program
// for which the block offers no such partner stays where it is.
CheckWaveformsResult checkWaveformsInBank(ProgramRecord* bank, MaintenanceRandom& random);

// Report text for sample set n: "G: %d\nP: %d\n\n" per program whose stored
// Multisample equals n exactly (group and index counted from 0).
std::string occurrenceReport(const ProgramRecord* bank, int n);

}  // namespace ivorel
