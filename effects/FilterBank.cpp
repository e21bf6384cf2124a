#include "effects/FilterBank.h"

#include <cmath>

#include "core/base/EffectLfo.h"
#include "effects/FeedbackGain.h"

namespace ivorel {

namespace {

// One band's end points: frequency at m = 0 and m = 1, each multiplied by K
// (spread +1), divided by it (-1) or left alone (0); gains at m = 0 and 1.
struct BandEnds {
    float f0;
    int k0;
    float f1;
    int k1;
    float g0, g1;
};

constexpr int M = 0, X = 1, D = -1;  // K-less, times K, divided by K

// clang-format off
constexpr BandEnds kVariantTables[FilterBank::kVariants][FilterBank::kBands] = {
    {  // A1
        {50, M, 12000, D, 2, 2}, {150, M, 5000, D, 1.9f, 1.9f}, {250, M, 6500, D, 0, 1.9f},
        {350, X, 7000, M, 1.9f, 1.9f}, {450, X, 7500, M, 1, 1.8f}, {8000, M, 550, D, 1.8f, 0.6f}},
    {  // A2
        {100, X, 12000, M, 2, 2}, {400, X, 625, M, 1.5f, 1.5f}, {800, X, 1250, M, 2, 2},
        {1600, M, 2500, D, 1.5f, 1.5f}, {3200, M, 5000, D, 2, 2}, {6400, M, 10000, D, 1.5f, 1.5f}},
    {  // A3
        {400, M, 12000, D, 2, 2}, {700, M, 7000, D, 1.5f, 1.5f}, {1200, X, 1100, M, 0.5f, 1},
        {3200, M, 1600, D, 0.375f, 0.75f}, {7000, M, 700, D, 2, 2}, {12000, M, 400, D, 1.5f, 1.5f}},
    {  // A4
        {50, M, 19000, D, 2, 2}, {150, M, 5000, D, 1.9f, 1.9f}, {250, M, 6500, D, 0, 1.9f},
        {350, X, 7000, M, 1.9f, 1.9f}, {450, X, 7500, M, 1, 1.8f}, {8000, M, 550, D, 1.8f, 0.6f}},
    {  // Bandpass 1
        {50, M, 17000, D, 2, 2}, {150, M, 17500, D, 0.475f, 0.475f}, {250, M, 18000, D, 0, 0.475f},
        {350, X, 18500, M, 0.475f, 0.475f}, {450, X, 19000, M, 0.25f, 0.45f}, {8000, M, 19550, D, 0.45f, 0.15f}},
    {  // Bandpass 2
        {50, M, 4400, D, 0.5f, 0.5f}, {100, M, 10400, D, 0.5f, 0.5f}, {200, M, 12400, D, 0.5f, 0.5f},
        {400, X, 16400, M, 2, 2}, {800, X, 14400, M, 1, 1}, {1600, M, 18400, D, 1, 1}},
    {  // B1
        {50, X, 19000, D, 2, 2}, {1000, X, 500, D, 2, 2}, {2000, M, 1500, D, 1, 1.9f},
        {4000, M, 16000, D, 1.2f, 1.9f}, {4500, M, 17000, D, 1, 1.8f}, {7000, M, 18000, D, 1.8f, 0.6f}},
    {  // B2
        {50, M, 19000, D, 1.8f, 0.2f}, {100, X, 8000, M, 1.5f, 1.5f}, {300, X, 9000, M, 1.5f, 1.5f},
        {2000, X, 10000, M, 1.9f, 1.8f}, {950, X, 11000, M, 1.425f, 0.3f}, {1700, M, 12000, D, 1.8f, 1.6f}},
};
// clang-format on

constexpr float kMaxSweep = 40000.f / 44100.f;

inline float spread(float f, int mode, float K) { return mode > 0 ? f * K : (mode < 0 ? f / K : f); }

}  // namespace

FilterBank::Layout FilterBank::layout(int variant, float m, float K) {
    Layout out;
    const BandEnds* bands = kVariantTables[variant & 7];
    for (int k = 0; k < kBands; ++k) {
        const BandEnds& b = bands[k];
        out.freq[k] = spread(b.f0, b.k0, K) * (1.f - m) + spread(b.f1, b.k1, K) * m;
        out.gain[k] = b.g0 * (1.f - m) + b.g1 * m;
    }
    return out;
}

// A band-pass biquad is stable only with its centre strictly inside
// (0, fs/2). The upper limit 0.48 fs is never reached at 44.1 kHz and above
// with parameters in 0..1 (the highest centre there is 20 kHz, band 3 of B2
// at full spread); the lower limit keeps 2 cos(w0) clearly below 2 in single
// precision (w0 >= 2 pi / 4000) and stays below every table's lowest end
// point (50 Hz) up to 192 kHz.
float FilterBank::lowestCentre(float fs) { return std::fmax(20.f, fs / 4000.f); }
float FilterBank::highestCentre(float fs) { return 0.48f * fs; }

void FilterBank::clear() {
    s_ = 0.f;
    for (Channel& c : ch_) {
        c.x1 = c.x2 = 0.f;
        for (int k = 0; k < kBands; ++k) c.y1[k] = c.y2[k] = 0.f;
    }
}

void FilterBank::process(int variant, float* left, float* right, int start, int count, bool rf, const EffectParams& p,
                         EffectShared& shared) {
    const LfoReading lfo = evaluateLfo(shared.tables, p.rate, p.shape, p.sliceCounter, 2);
    const float t = p.base + lfo.value * p.depth * (1.f - p.base);
    // Once per slice, in double precision, rounded when stored.
    s_ = static_cast<float>(lfo.shape == 0 ? 0.95 * s_ + 0.05 * t : 0.75 * s_ + 0.25 * t);
    shared.feedback.update(p.feed, rf, lfo.index);

    const float fs = p.sampleRate;
    // Below 44.1 kHz the sweep would run on past where it stops at 44.1 kHz
    // (m = 0.907) and beyond the end points (m up to 5 at 8 kHz, centres
    // below 0 Hz). It stops at 40000 / 44100 instead: at short slices, large
    // jumps of a band between high and very low centres pump energy into
    // its memories faster than they decay.
    float m = (40000.f / fs) * s_;
    if (!(m >= 0.f)) m = 0.f;
    if (m > kMaxSweep) m = kMaxSweep;
    const float K = 1.f + 9.f * shared.feedback.value();
    const Layout lay = layout(variant, m, K);
    const float lo = lowestCentre(fs), hi = highestCentre(fs);

    float b0[kBands], na1[kBands], na2[kBands], a0[kBands], g[kBands];
    for (int k = 0; k < kBands; ++k) {
        float f = lay.freq[k];
        if (!(f >= lo)) f = lo;  // also NaN
        if (f > hi) f = hi;
        fc_[k] = f;
        const double w0 = f * 6.2831853072 / fs;
        // alpha stays a double; each coefficient is rounded to float on its own.
        const double alpha = std::sin(w0) * 0.020833334;
        b0[k] = static_cast<float>(alpha);  // b1 = 0, b2 = -alpha
        a0[k] = static_cast<float>(1.0 + alpha);
        na1[k] = static_cast<float>(2.0 * std::cos(w0));  // -a1
        na2[k] = -static_cast<float>(1.0 - alpha);        // -a2
        g[k] = lay.gain[k];
    }
    // 16 * mix scales the sum of the weighted bands, not each band.
    const float wet = 16.f * p.mix;
    const float dry = 16.f * (1.f - p.mix);

    float d = shared.denormal.value;
    float* bufs[2] = {left, right};
    for (int i = start; i < start + count; ++i) {
        for (int c = 0; c < 2; ++c) {
            Channel& ch = ch_[c];
            const float u = bufs[c][i] * 0.0625f;
            float sum = 0.f;
            for (int k = 0; k < kBands; ++k) {
                const float y = (b0[k] * u - b0[k] * ch.x2 + na1[k] * ch.y1[k] + na2[k] * ch.y2[k]) / a0[k];
                ch.y2[k] = ch.y1[k];
                ch.y1[k] = y + d;
                sum += g[k] * y;
            }
            ch.x2 = ch.x1;
            ch.x1 = u + d;
            bufs[c][i] = wet * sum + dry * u + d;
        }
        d = -d;
    }
    shared.denormal.value = d;
}

}  // namespace ivorel
