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

// How a stored menu value (program, group, sample set, effect type, shape)
// becomes an entry number:
//   Lenient   trunc(value + 0.1), as the engine reads it: a value up to a
//             tenth below a whole number (6.95 from a host's arithmetic)
//             selects that number
//   Truncate  trunc(value), as the program-name generator reads a set number
enum class MenuRounding { Lenient, Truncate };

// Values beyond +-2^30 (infinities too) select +-2^30, past the end of every menu.
constexpr int kMenuIndexLimit = 1 << 30;

// The menu entry a value selects; NaN selects nanIndex. Defined for every float.
inline int menuIndex(float value, int nanIndex = 0, MenuRounding rounding = MenuRounding::Lenient) {
    const double x = static_cast<double>(value) + (rounding == MenuRounding::Lenient ? 0.1 : 0.0);
    if (std::isnan(x)) return nanIndex;
    if (x > kMenuIndexLimit) return kMenuIndexLimit;
    if (x < -kMenuIndexLimit) return -kMenuIndexLimit;
    return static_cast<int>(x);
}

// Effect parameters are taken with at most this magnitude, and NaN reads as 0.
// Values inside the limit are used unchanged; the limit only keeps products of
// absurd values (1e30, infinity) finite.
constexpr float kEffectParamLimit = 4.f;

inline float boundedParam(float x) {
    if (!(x == x)) return 0.f;
    if (x < -kEffectParamLimit) return -kEffectParamLimit;
    if (x > kEffectParamLimit) return kEffectParamLimit;
    return x;
}

// Tiny alternating offset added by recursive filters to keep them out of
// denormal numbers. One per instrument; loops copy it into a local,
// flip the sign after each (stereo) sample and store it back.
struct DenormalOffset {
    float value = 1e-20f;
};

}  // namespace ivorel
