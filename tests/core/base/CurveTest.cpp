/*
 * Checks the response curve and the two float-to-integer conversions against tables of inputs and
 * expected results. The curve is tested first as raw table entries and then through its signed
 * lookup, so a wrong entry can be told from a wrong index. The conversions are tested mainly where
 * rounding decides the result, just below whole numbers and below zero, and with NaN and values
 * too large for an index. The tests share no state and can run in any order.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "core/base/Curve.h"

using namespace ivorel;

TEST(Curve, TableRowsAndSignedLookup) {
    const float* t = expCurveTable();
    struct Row {
        int i;
        float v;
    } rows[] = {{0, 0.f},          {1, 0.f},          {2, 0.000001f},    {409, 0.000316f}, {1024, 0.001709f},
                {2047, 0.015349f}, {2048, 0.015381f}, {3072, 0.124756f}, {4095, 0.997727f}};
    for (const Row& r : rows) EXPECT_FLOAT_EQ(t[r.i], r.v) << "entry " << r.i;

    // The results fit entry trunc(|x| * 4095): 0.5 gives 2047.5, so entry 2047 and 0.015349, not
    // entry 2048. Full scale still reads the last entry, 0.997727; just beyond it the result is
    // exactly 1, with the sign of x.
    struct Case {
        float x, y;
    } cases[] = {{0.f, 0.f},       {0.25f, 0.001705f}, {0.5f, 0.015349f},  {0.75f, 0.124502f},
                 {1.f, 0.997727f}, {1.0001f, 1.f},     {-1.f, -0.997727f}, {-1.5f, -1.f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(SignedCurve(c.x), c.y) << "x = " << c.x;
    EXPECT_EQ(SignedCurve(std::nanf("")), 0.f);
}

TEST(Curve, FloorToIndexRoundsToSixteenBitFractionsFirst) {
    // 3.9999999 * 65536 is 262143.99, which rounds to 262144, a full 4. The rows around 40000
    // would overflow a signed 32-bit number holding 16 fraction bits.
    struct Case {
        double x;
        int32_t n;
    } cases[] = {{2.5, 2}, {-0.25, -1}, {3.9999999, 4},   {40000.5, 40000},   {-40000.5, -40001},
                 {0.0, 0}, {-1.0, -1},  {32767.0, 32767}, {-32768.0, -32768}, {100000.25, 100000}};
    for (const Case& c : cases) EXPECT_EQ(FloorToIndex(c.x), c.n) << "x = " << c.x;
    // Nothing undefined for values no index can hold.
    EXPECT_EQ(FloorToIndex(std::nan("")), 0);
    (void)FloorToIndex(1e30);
    (void)FloorToIndex(-1e30);
}

TEST(Curve, MenuIndexOfEveryKindOfValue) {
    const float inf = INFINITY;
    // The lenient reading adds a tenth and then truncates: -1 becomes -0.9 and gives 0, while -1.1
    // still gives -1.
    struct Case {
        float value;
        int lenient, truncated;
    } cases[] = {
        {7.f, 7, 7},
        {6.9f, 7, 6},  // within a tenth below 7
        {6.95f, 7, 6},
        {6.85f, 6, 6},
        {6.899999f, 6, 6},                 // 6.999999 after the tenth: still 6
        {std::nextafter(7.f, 0.f), 7, 6},  // just below a whole number
        {76.9f, 77, 76},
        {76.95f, 77, 76},
        {76.85f, 76, 76},
        {std::nextafter(77.f, 0.f), 77, 76},
        {0.f, 0, 0},
        {-0.f, 0, 0},
        {-0.5f, 0, 0},  // towards zero, not down
        {-1.f, 0, -1},
        {-1.1f, -1, -1},
        {-1.15f, -1, -1},
        {1e6f, 1000000, 1000000},
        {1073741824.f, 1073741824, 1073741824},
        {1e30f, kMenuIndexLimit, kMenuIndexLimit},
        {-1e30f, -kMenuIndexLimit, -kMenuIndexLimit},
        {inf, kMenuIndexLimit, kMenuIndexLimit},
        {-inf, -kMenuIndexLimit, -kMenuIndexLimit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menuIndex(c.value), c.lenient) << c.value;
        EXPECT_EQ(menuIndex(c.value, -7, MenuRounding::Truncate), c.truncated) << c.value;
    }
    // NaN gives the second argument, 0 when it is left out; the infinities above clamp to the
    // limit instead.
    EXPECT_EQ(menuIndex(std::nanf("")), 0);
    EXPECT_EQ(menuIndex(std::nanf(""), -1), -1);
    EXPECT_EQ(menuIndex(-std::nanf(""), -7, MenuRounding::Truncate), -7);
}
