#include "effects/PitchLfo.h"

#include <cmath>

namespace ivorel {

float PitchLfo::advance(const LfoTables& tables, float lfoRate, uint32_t sliceCounter) {
    // trunc(rate * counter * 409.6) modulo 4096, taken into 0..4095. The
    // remainder is formed in double precision, so any finite rate is safe.
    const double raw = std::trunc(static_cast<double>(lfoRate) * static_cast<double>(sliceCounter) * 409.6);
    int idx = 0;
    if (std::isfinite(raw)) {
        double rem = std::fmod(raw, 4096.0);
        if (rem < 0) rem += 4096.0;
        idx = static_cast<int>(rem) & 4095;
    }
    v_ = (tables.table(LfoTables::kSine)[idx] - 0.5f) * 0.3f + 0.7f * v_;
    return v_;
}

}  // namespace ivorel
