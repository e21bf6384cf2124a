#pragma once
#include <cstdint>

#include "core/base/LfoTables.h"

namespace ivorel {

// The effect LFO as one effect sees it at the start of its slice. The phase
// is a pure function of the slice counter; there is no oscillator state.
struct LfoReading {
    int shape = 0;      // folded shape (RF shapes 7..13 fold to 0..6)
    bool rf = false;    // RF shapes also modulate the feedback gain
    int index = 0;      // table index 0..4095
    float value = 0.f;  // table[index]
};

// multiplier: 1 for resonator, crossfade, sub oscillator, amplitude modulator
// and pitch shifter; 2 for flanger, filter bank and distortion.
LfoReading evaluateLfo(const LfoTables& tables, float rate, int shapePosition, uint32_t sliceCounter, int multiplier);

}  // namespace ivorel
