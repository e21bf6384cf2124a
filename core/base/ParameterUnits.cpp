#include "core/base/ParameterUnits.h"

#include "core/base/Curve.h"

namespace ivorel {

double volumeGain(float v) {
    if (v <= 0.5f) return 16.f * v;
    // Above the midpoint the gain is a double; each sample times it is
    // rounded to float when stored.
    return 16 * (5.5 * SignedCurve(2 * (v - 0.5)) + 0.5);
}

}  // namespace ivorel
