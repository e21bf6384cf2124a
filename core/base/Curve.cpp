/*
 * Evaluates an exponential curve by table lookup and takes floors by reading the bits of a biased
 * double. The table is filled on the first call that needs it, which pays for 4096 pow calls;
 * later calls only read it.
 */
#include "core/base/Curve.h"

#include <cmath>
#include <cstring>

namespace ivorel {

namespace {
struct CurveTable {
    float v[kCurveSize];
    CurveTable() {
        for (int i = 0; i < kCurveSize; ++i) {
            double e = (std::pow(4096.0, i / 4096.0) - 1.0) / 4096.0;
            v[i] = static_cast<float>(std::round(e * 1e6) / 1e6);
        }
    }
};
const CurveTable& table() {
    static const CurveTable t;
    return t;
}
}  // namespace

const float* expCurveTable() { return table().v; }

float SignedCurve(float x) {
    const double xd = x;
    const float* t = table().v;
    if (std::isnan(xd)) return 0.0f;  // NaN reads as 0
    if (xd > 1.0) return 1.0f;
    if (xd < -1.0) return -1.0f;
    if (xd >= 0.0) return t[static_cast<int>(4095.0 * xd)];
    return -t[static_cast<int>(4095.0 * -xd)];
}

int32_t FloorToIndex(double x) {
    int32_t adjust = 0;
    if (std::isnan(x)) return 0;  // NaN: a defined index instead of garbage
    // Bring large magnitudes into the exact range in steps, then add back.
    if (x > 32767.0) {
        double steps = std::floor((x - 32767.0) / 32767.0) + 1.0;
        // Keeps the product within int32 (65535 * 32767 = 2147385345); infinity is capped here
        // too, and its x is clamped below.
        if (steps > 65535.0) steps = 65535.0;
        x -= steps * 32767.0;
        adjust = static_cast<int32_t>(steps) * 32767;
        if (x > 32767.0) x = 32767.0;
    } else if (x < -32768.0) {
        double steps = std::floor((-32768.0 - x) / 32768.0) + 1.0;
        if (steps > 65535.0) steps = 65535.0;
        x += steps * 32768.0;
        adjust = -static_cast<int32_t>(steps) * 32768;
        if (x < -32768.0) x = -32768.0;
    }
    // At this magnitude a double's last bit is worth 1/65536, so the low 32 bits hold x as signed
    // 16.16 fixed point. For -0.25 they are 0xFFFFC000, and the shift gives -1.
    double biased = x + 103079215104.0;
    uint64_t bits;
    std::memcpy(&bits, &biased, sizeof bits);
    int32_t low = static_cast<int32_t>(static_cast<uint32_t>(bits & 0xffffffffu));
    return (low >> 16) + adjust;
}

}  // namespace ivorel
