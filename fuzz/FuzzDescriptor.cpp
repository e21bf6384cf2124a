// libFuzzer target: arbitrary text as a sample-set list and as a sample-set
// descriptor, through the parsers the sample library uses.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/Parameters.h"
#include "engine/SampleLibrary.h"

using namespace ivorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto names = parseSampleSetNames(text, kNumSampleSets);
    if (names.size() != static_cast<std::size_t>(kNumSampleSets)) __builtin_trap();
    const auto zones = parseDescriptor(text);
    if (zones.size() > static_cast<std::size_t>(kMaxZones)) __builtin_trap();
    for (const auto& z : zones) {
        if (z.fileName.size() > kMaxNameLength) __builtin_trap();
        // Gains and pitches are held to their ranges when read.
        if (!(std::fabs(z.gainLeft) <= kMaxZoneGain) || !(std::fabs(z.gainRight) <= kMaxZoneGain)) __builtin_trap();
        if (!(std::fabs(z.pitchOffset) <= kMaxZoneSemitones) || !(std::fabs(z.tune) <= kMaxZoneSemitones))
            __builtin_trap();
    }
    return 0;
}
