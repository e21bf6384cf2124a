/*
 * Turns a zone's envelope into a gain: linear attack, hold, then a fall linear in decibels.
 */
#include "engine/SampleZone.h"

#include <algorithm>
#include <cmath>

namespace ivorel {

float zoneEnvelopeLevel(const ZoneRules& r, float seconds) {
    if (!r.hasEnvelope) return 1.f;
    if (seconds < r.attack) return seconds / r.attack;
    const float falling = seconds - r.attack - r.hold;
    if (falling <= 0.f) return 1.f;
    // Decay is the time to fall 100 dB: a 40 dB sustain is reached after 0.4 of it.
    const float db = r.decay > 0.f ? std::min(r.sustainDb, 100.f * falling / r.decay) : r.sustainDb;
    return std::pow(10.f, -db / 20.f);
}

}  // namespace ivorel
