#include "core/base/EffectLfo.h"

#include "core/base/Curve.h"

namespace ivorel {

LfoReading evaluateLfo(const LfoTables& tables, float rate, int shapePosition, uint32_t sliceCounter, int multiplier) {
    LfoReading out;
    int shape = shapePosition;
    out.rf = shape > 6;
    if (out.rf) shape -= 7;
    out.shape = shape;
    const float* table = tables.table(shape >= 0 && shape <= 6 ? shape : 0);
    double speed;  // table entries per slice at full rate
    switch (shape) {
        case 0: speed = 4096.0; break;
        case 2:
        case 3:
        case 4:
        case 5: speed = 409.0; break;
        default: speed = 40.9; break;  // Rand, Step and any shape outside 0..6
    }
    const double c = multiplier * static_cast<double>(SignedCurve(boundedParam(rate)));
    // |counter * c * speed| < 2^32 * 2 * 4096, well inside 64 bits.
    const int64_t raw = static_cast<int64_t>(static_cast<double>(sliceCounter) * c * speed);
    const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(raw)));
    int idx = r % 4096;
    if (idx < 0) idx = 0;
    out.index = idx;
    out.value = table[idx];
    return out;
}

}  // namespace ivorel
