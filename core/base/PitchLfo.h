#pragma once
#include <cstdint>

#include "core/base/LfoTables.h"

namespace ivorel {

// Vibrato source of the voices: LfoTable 0 (half sine) traversed
// 10 * LfoRate times per second at 10 ms slices, centred on 0 and smoothed
// by one shared one-pole memory that every voice pitch computation advances.
class PitchLfo {
public:
    float advance(const LfoTables& tables, float lfoRate, uint32_t sliceCounter);
    float value() const { return v_; }
    void set(float v) { v_ = v; }

private:
    float v_ = 0.f;
};

}  // namespace ivorel
