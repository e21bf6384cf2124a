#include "effects/DcBlocker.h"

#include <cstdint>
#include <cstring>

#include "effects/EffectParams.h"

namespace ivorel {

// At 1 kHz (the lowest rate the effects accept) R is 0.497, so |R| < 1 always.
double DcBlocker::pole(float sampleRate) { return 1.0 - 502.6548245744 / effectSampleRate(sampleRate); }

namespace {

bool allZero(const float* x, int count) {
    uint32_t bits = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t b;
        std::memcpy(&b, &x[i], sizeof b);
        bits |= b & 0x7fffffffu;  // -0 counts as 0: it gives the same sums
    }
    return bits == 0;
}

// One step on silence. Not inlined: GCC 12 at -O3 vectorizes two chained
// calls and feeds the unrounded double of the first into the second.
__attribute__((noinline)) float step(float y, double R, float d) { return static_cast<float>(R * y + d); }

}  // namespace

// On silence the filter settles into a two-sample cycle of its output, as the
// offset alternates: y -> R * y + d -> R * (R * y + d) - d = y. Once there
// (and x1 is 0), a silent slice is that cycle written out, the same bits as
// the recursion.
bool DcBlocker::silentCycle(const float* left, const float* right, int count, double R, float d) const {
    if (x1_[0] != 0.f || x1_[1] != 0.f) return false;
    for (int c = 0; c < 2; ++c)
        if (step(step(y1_[c], R, d), R, -d) != y1_[c]) return false;
    return allZero(left, count) && allZero(right, count);
}

bool DcBlocker::silentPattern(float sampleRate, float d, float even[2], float odd[2]) const {
    const double R = pole(sampleRate);
    if (x1_[0] != 0.f || x1_[1] != 0.f) return false;
    for (int c = 0; c < 2; ++c) {
        even[c] = step(y1_[c], R, d);
        odd[c] = step(even[c], R, -d);
        if (odd[c] != y1_[c]) return false;
    }
    return true;
}

void DcBlocker::settleSilent(int count, const float even[2], const float odd[2]) {
    for (int c = 0; c < 2; ++c) {
        x1_[c] = 0.f;
        y1_[c] = (count & 1) ? even[c] : odd[c];
    }
}

void DcBlocker::process(float* left, float* right, int start, int count, float sampleRate, DenormalOffset& denormal) {
    const double R = pole(sampleRate);  // R * y and the sums after it in double, y rounded when stored
    float d = denormal.value;
    if (count > 0 && silentCycle(left + start, right + start, count, R, d)) {
        float even[2], odd[2];
        for (int c = 0; c < 2; ++c) {
            even[c] = step(y1_[c], R, d);
            odd[c] = step(even[c], R, -d);
        }
        const float lastLeft = left[start + count - 1], lastRight = right[start + count - 1];
        for (int i = 0; i < count; ++i) {
            left[start + i] = (i & 1) ? odd[0] : even[0];
            right[start + i] = (i & 1) ? odd[1] : even[1];
        }
        x1_[0] = lastLeft;
        x1_[1] = lastRight;
        if (count & 1) {
            y1_[0] = even[0];
            y1_[1] = even[1];
            d = -d;
        } else {
            y1_[0] = odd[0];
            y1_[1] = odd[1];
        }
        denormal.value = d;
        return;
    }
    float xl = x1_[0], yl = y1_[0], xr = x1_[1], yr = y1_[1];
    for (int i = start; i < start + count; ++i) {
        const float inL = left[i];
        yl = static_cast<float>(inL - xl + R * yl + d);
        xl = inL;
        left[i] = yl;
        const float inR = right[i];
        yr = static_cast<float>(inR - xr + R * yr + d);
        xr = inR;
        right[i] = yr;
        d = -d;
    }
    x1_[0] = xl;
    y1_[0] = yl;
    x1_[1] = xr;
    y1_[1] = yr;
    denormal.value = d;
}

}  // namespace ivorel
