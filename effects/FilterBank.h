#pragma once
#include "effects/EffectParams.h"

namespace ivorel {

// Six parallel band-pass filters (constant 0 dB peak, Q = 24) per channel,
// whose centres and gains glide between two end points as the LFO moves the
// sweep position; the shared feedback gain spreads the pattern by
// K = 1 + 9 * FeedbackGain. Eight variants (A1, A2, A3, A4, Bandpass 1,
// Bandpass 2, B1, B2) differ only in their end-point tables.
class FilterBank {
public:
    static constexpr int kBands = 6;
    static constexpr int kVariants = 8;

    struct Layout {
        float freq[kBands];  // Hz, before the stability limits
        float gain[kBands];
    };
    // Centres and gains of variant v at sweep position m and spread K.
    static Layout layout(int variant, float m, float spread);
    // Centre frequencies are held within these limits (Hz) at sample rate fs.
    static float lowestCentre(float fs);
    static float highestCentre(float fs);

    FilterBank() { clear(); }
    void clear();
    void process(int variant, float* left, float* right, int start, int count, bool rf, const EffectParams& p,
                 EffectShared& shared);

    float modulation() const { return s_; }
    float centre(int band) const { return fc_[band]; }  // as used in the last slice

private:
    struct Channel {
        float x1, x2;  // previous two inputs (the same for every band)
        float y1[kBands], y2[kBands];
    };
    float s_ = 0.f;
    float fc_[kBands] = {};
    Channel ch_[2];
};

}  // namespace ivorel
