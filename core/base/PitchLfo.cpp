#include "core/base/PitchLfo.h"

#include <cmath>

namespace ivorel {

float PitchLfo::advance(const LfoTables& tables, float lfoRate, uint32_t sliceCounter) {
    // trunc(rate * counter * 409.6) modulo 4096, taken into 0..4095. The
    // remainder is formed in double precision, so any finite rate is safe.
    // rate * counter is a float product (the counter converted to float),
    // then times 409.6 in double.
    const double raw = std::trunc(lfoRate * static_cast<float>(sliceCounter) * 409.6);
    int idx = 0;
    if (std::isfinite(raw)) {
        double rem = std::fmod(raw, 4096.0);
        if (rem < 0) rem += 4096.0;
        idx = static_cast<int>(rem) & 4095;
    }
    v_ = static_cast<float>((tables.table(LfoTables::kSine)[idx] - 0.5) * 0.3 + 0.7 * v_);
    return v_;
}

}  // namespace ivorel
