// libFuzzer target: arbitrary text as a sample-set list and as a sample-set
// descriptor, through the parsers the sample library uses; the same text once
// more as an extended descriptor (with its mark in front), play rules included.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Parameters.h"
#include "engine/SamplePreparation.h"
#include "engine/SampleSetFormat.h"

using namespace ivorel;

namespace {
void check(const std::vector<ZoneEntry>& zones, int limit) {
    if (zones.size() > static_cast<std::size_t>(limit)) __builtin_trap();
    float gains[128];
    for (const auto& z : zones) {
        if (z.fileName.size() > kMaxNameLength) __builtin_trap();
        // Gains and pitches are held to their ranges when read.
        if (!(std::fabs(z.gainLeft) <= kMaxZoneGain) || !(std::fabs(z.gainRight) <= kMaxZoneGain)) __builtin_trap();
        if (!(std::fabs(z.pitchOffset) <= kMaxZoneSemitones) || !(std::fabs(z.tune) <= kMaxZoneSemitones))
            __builtin_trap();
        // Play rules stay in their ranges.
        if (z.loopEnd != 0 && !(z.loopStart < z.loopEnd && z.loopEnd <= kMaxSampleFrames)) __builtin_trap();
        const ZoneRules& r = z.rules;
        if (r.seqLength < 1 || r.seqPosition < 1 || r.seqPosition > r.seqLength) __builtin_trap();
        if (!(r.randLow >= 0.f && r.randLow <= r.randHigh && r.randHigh <= 1.f)) __builtin_trap();
        for (float t : {0.f, 0.01f, 1.f, 100.f}) {
            const float level = zoneEnvelopeLevel(r, t);
            if (!(level >= 0.f && level <= 1.f)) __builtin_trap();
        }
        if (z.velocityCurve.size() > static_cast<std::size_t>(kMaxCurvePoints)) __builtin_trap();
        velocityCurveGains(z.velocityCurve, gains);
        for (float g : gains)
            if (!(g >= 0.f && g <= kMaxZoneGain)) __builtin_trap();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto names = parseSampleSetNames(text, kNumSampleSets);
    if (names.size() != static_cast<std::size_t>(kNumSampleSets)) __builtin_trap();
    check(parseDescriptor(text), isExtendedDescriptor(text) ? kMaxExtendedZones : kMaxZones);
    std::string marked(kExtendedMark);
    marked.append(text);
    check(parseDescriptor(marked), kMaxExtendedZones);
    return 0;
}
