#pragma once
#include <cmath>
#include <cstdint>

namespace ivorel {

// Exponential curve shared by the driver, the voices and every effect:
// entry i = (4096^(i/4096) - 1) / 4096, rounded to six decimals.
constexpr int kCurveSize = 4096;
const float* expCurveTable();

// Clamped, odd-symmetric lookup of the curve table. Note that 1.0 maps to the
// last entry (0.997727), not to 1; only values beyond +-1 clamp to +-1.
float SignedCurve(float x);

// floor(x) after rounding x to the nearest 1/65536, computed with the
// 1.5 * 2^36 bias trick rather than a float-to-int conversion.
int32_t FloorToIndex(double x);

// Position held by a menu parameter, as the engine reads it: trunc(value + 0.1).
// NaN reads as 0; values beyond any menu are held to +-2^30.
inline int menuPosition(float value) {
    const double x = static_cast<double>(value) + 0.1;
    if (std::isnan(x)) return 0;
    if (x > 1073741824.0) return 1073741824;
    if (x < -1073741824.0) return -1073741824;
    return static_cast<int>(x);
}

// Tiny alternating offset added by recursive filters to keep them out of
// denormal numbers. One per plug-in instance; loops copy it into a local,
// flip the sign after each (stereo) sample and store it back.
struct DenormalOffset {
    float value = 1e-20f;
};

}  // namespace ivorel
