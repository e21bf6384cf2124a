#pragma once
#include <cstdint>

#include "core/base/Curve.h"
#include "core/base/Parameters.h"

namespace ivorel {

// What every stage of one slice reads: a snapshot of the 45 current values
// taken once at the start of the slice, the engine clock and the rate.
struct SliceContext {
    float v[kNumStored];                 // current parameter values, by Param index
    uint32_t sliceCounter = 0;           // time base of every LFO
    uint32_t renderedFrames = 0;         // engine clock at the start of the slice
    float sampleRate = 44100.f;          // engineSampleRate
    DenormalOffset* denormal = nullptr;  // the instance's alternating offset
};

}  // namespace ivorel
