/*
 * Sorts soundpack programs into their home blocks and reports where a sample set is used.
 * checkWaveformsInBank first records the misplaced programs using sampleSetOwner, then exchanges
 * each with a randomly drawn base-set program. The generator is passed in, so its state carries on
 * from one call to the next.
 */
#include "programs/Maintenance.h"

#include <atomic>

#include "programs/BankIO.h"

namespace ivorel {

namespace {

struct OwnerRange {
    float low, high;
    int owner;
};

// Bounds are inclusive, and a fraction between two ranges, such as 71.5, has no owner.
constexpr OwnerRange kOwners[] = {
    {57, 71, 1}, {91, 99, 1}, {72, 81, 2}, {100, 110, 2}, {82, 90, 3}, {111, 120, 3},
};

constexpr float kBaseSetLimit = 57.f;  // sample sets below this belong to the base set

float storedSampleSet(const ProgramRecord& r) {
    return std::atomic_ref<float>(const_cast<float&>(r.values[kMultisample])).load(std::memory_order_relaxed);
}

}  // namespace

int sampleSetOwner(float v) {
    if (v >= 0 && v <= 56) return 0;
    for (const OwnerRange& r : kOwners)
        if (v >= r.low && v <= r.high) return r.owner;
    return -1;
}

MaintenanceRandom& processRandom() {
    static MaintenanceRandom random(1);
    return random;
}

// 16384 gives 127. The constant lies slightly under 1/32767, so 32767 gives 253 and the last two
// programs of a block are never drawn.
int partnerOffset(int r) {
    // 1/32767 rounded to single precision, as the exchange positions were
    // always computed; in double precision R = 32767 still gives 253.
    constexpr float c = 3.0518509447574615e-05f;
    return static_cast<int>(254.0 * static_cast<double>(r) * static_cast<double>(c));
}

CheckWaveformsResult checkWaveformsInBank(ProgramRecord* bank, MaintenanceRandom& random) {
    CheckWaveformsResult result;
    if (!bank) return result;
    struct Pair {
        int program;
        int owner;
    };
    Pair pairs[kNumPrograms];
    for (int p = 0; p < kNumPrograms; ++p) {
        const int s = sampleSetOwner(storedSampleSet(bank[p]));
        // Program 300 with set 75 lies in block 1 but belongs to 2, so {300, 2} is recorded. At
        // most one entry per program keeps the array within bounds.
        if (s >= 1 && p / kProgramsPerBlock != s) pairs[result.recorded++] = {p, s};
    }
    // Recorded positions stay valid during the exchanges: partners have sets below 57 and recorded
    // programs 57 or more, so no waiting program is picked as a partner.
    for (int k = 0; k < result.recorded; ++k) {
        const int first = kProgramsPerBlock * pairs[k].owner;
        // Without any base-set program among the 254 candidates the search
        // could never end: leave this program unmoved.
        bool anyPartner = false;
        // Scanned anew for each program, because earlier exchanges change what the block holds.
        for (int o = 0; o < 254 && !anyPartner; ++o) anyPartner = storedSampleSet(bank[first + o]) < kBaseSetLimit;
        if (!anyPartner) continue;
        int q = -1;
        // A partner exists by now, but random draws may still miss it; the limit bounds the
        // search, and a miss leaves the program counted as recorded but not moved.
        for (int draw = 0; draw < kMaxPartnerDraws; ++draw) {
            const int candidate = first + partnerOffset(random.next());
            if (storedSampleSet(bank[candidate]) < kBaseSetLimit) {
                q = candidate;
                break;
            }
        }
        if (q < 0) continue;
        swapRecords(bank[q], bank[pairs[k].program]);
        ++result.moved;
    }
    return result;
}

std::string occurrenceReport(const ProgramRecord* bank, int n) {
    std::string out;
    if (!bank) return out;
    for (int p = 0; p < kNumPrograms; ++p) {
        // Exact comparison: a stored 57.5 is not reported for 57.
        if (storedSampleSet(bank[p]) == static_cast<float>(n)) {
            out += "G: " + std::to_string(p / kProgramsPerGroup) + "\nP: " + std::to_string(p % kProgramsPerGroup) +
                   "\n\n";
        }
    }
    return out;
}

}  // namespace ivorel
