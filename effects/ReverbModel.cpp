/*
 * Turns the sum of both inputs into a stereo reverb tail: each side runs eight damped combs in
 * parallel, then four all-passes in series, and the two sides are blended by width and added to
 * the dry signal. The setters store scaled parameters, and update() derives from them the values
 * the audio loop uses. All delay lines share one buffer, which the constructor divides among the
 * filters. The block loop works on local copies of the filter state and writes them back at the
 * end.
 */
#include "effects/ReverbModel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ivorel {

namespace {
constexpr float kFixedGain = 0.015f;
constexpr float kScaleWet = 3.f;
constexpr float kScaleDry = 2.f;
// The room and damping mappings are evaluated in double precision and
// rounded when stored.
constexpr double kScaleDamp = 0.4;
// Room sizes 0..1 map to comb feedback 0.7..0.98, so the tail decays; 0.5 gives 0.84.
constexpr double kScaleRoom = 0.28;
constexpr double kOffsetRoom = 0.7;
constexpr float kFreezeMode = 0.5f;

// Denormals and zero (all exponent bits clear) read as 0.
inline float flush(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) == 0 ? 0.f : v;
}
}  // namespace

const int ReverbModel::kCombTuning[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int ReverbModel::kAllpassTuning[kAllpasses] = {556, 441, 341, 225};

// The oldest sample is read before its slot is overwritten, so the delay is exactly size samples.
// processReplace repeats these steps on local copies, so a change here must be made there as well.
float ReverbModel::CombFilter::process(float x) {
    const float out = flush(ring[index]);
    filterstore = flush(out * damp2 + filterstore * damp1);
    ring[index] = x + filterstore * feedback;
    if (++index >= size) index = 0;
    return out;
}

float ReverbModel::AllpassFilter::process(float x) {
    const float b = flush(ring[index]);
    const float out = b - x;
    ring[index] = x + b * feedback;
    if (++index >= size) index = 0;
    return out;
}

ReverbModel::ReverbModel() {
    size_t total = 0;
    // A left and right pair needs n + (n + kStereoSpread) samples; the total must match what the
    // take() calls below hand out.
    for (int i = 0; i < kCombs; ++i) total += 2 * kCombTuning[i] + kStereoSpread;
    for (int i = 0; i < kAllpasses; ++i) total += 2 * kAllpassTuning[i] + kStereoSpread;
    rings_.assign(total, 0.f);
    // The filters keep raw pointers into rings_, so the vector must not be resized after this
    // point.
    float* next = rings_.data();
    auto take = [&next](int n) {
        float* r = next;
        next += n;
        return r;
    };
    for (int i = 0; i < kCombs; ++i) {
        combL_[i].size = kCombTuning[i];
        combL_[i].ring = take(combL_[i].size);
        combR_[i].size = kCombTuning[i] + kStereoSpread;
        combR_[i].ring = take(combR_[i].size);
    }
    for (int i = 0; i < kAllpasses; ++i) {
        apL_[i].size = kAllpassTuning[i];
        apL_[i].ring = take(apL_[i].size);
        apR_[i].size = kAllpassTuning[i] + kStereoSpread;
        apR_[i].ring = take(apR_[i].size);
        apL_[i].feedback = apR_[i].feedback = 0.5f;
    }
    gain_ = kFixedGain;
    // Each setter that calls update() makes it read the other parameters too, so these need
    // defined values before the first call.
    roomsize_ = roomsize1_ = damp_ = damp1_ = wet1_ = wet2_ = 0.f;
    width_ = mode_ = 0.f;
    setWet(1.f / kScaleWet);
    setRoomSize(0.5f);
    setDry(0.f);
    setDamp(0.5f);
    setWidth(1.f);
    setMode(0.f);
    mute();
}

void ReverbModel::setRoomSize(float v) {
    roomsize_ = static_cast<float>(kScaleRoom * v + kOffsetRoom);
    update();
}
void ReverbModel::setDamp(float v) {
    damp_ = static_cast<float>(kScaleDamp * v);
    update();
}
void ReverbModel::setWet(float v) {
    wet_ = v * kScaleWet;
    update();
}
// The dry gain is used as stored, with nothing derived from it, so no update() is needed.
void ReverbModel::setDry(float v) { dry_ = v * kScaleDry; }
void ReverbModel::setWidth(float v) {
    width_ = v;
    update();
}
void ReverbModel::setMode(float v) {
    mode_ = v;
    update();
}
// Inverts the mapping from the stored room size, not from the feedback in use, so the setting
// still reads back while frozen.
float ReverbModel::getRoomSize() const { return static_cast<float>((roomsize_ - kOffsetRoom) / kScaleRoom); }
float ReverbModel::getDamp() const { return static_cast<float>(damp_ / kScaleDamp); }
float ReverbModel::getWet() const { return wet_ / kScaleWet; }
float ReverbModel::getDry() const { return dry_ / kScaleDry; }
float ReverbModel::getWidth() const { return width_; }
float ReverbModel::getMode() const { return mode_ >= kFreezeMode ? 1.f : 0.f; }

void ReverbModel::update() {
    // Width 1 gives wet1 = wet and wet2 = 0, keeping the sides apart; width 0 gives half of wet to
    // both, so the two wet signals become equal.
    wet1_ = (width_ + 1.f) * 0.5f * wet_;
    wet2_ = (1.f - width_) * 0.5f * wet_;
    if (mode_ >= kFreezeMode) {
        // Frozen, each comb writes back exactly what it reads: feedback 1 and no damping hold the
        // level, and zero gain keeps new input out.
        roomsize1_ = 1.f;
        damp1_ = 0.f;
        gain_ = 0.f;
    } else {
        roomsize1_ = roomsize_;
        damp1_ = damp_;
        gain_ = kFixedGain;
    }
    for (int i = 0; i < kCombs; ++i) {
        for (CombFilter* c : {&combL_[i], &combR_[i]}) {
            c->feedback = roomsize1_;
            c->damp1 = damp1_;
            c->damp2 = 1.f - damp1_;
        }
    }
}

void ReverbModel::mute() {
    // Clearing the rings would destroy the tail that freeze mode is holding.
    if (mode_ >= kFreezeMode) return;
    std::fill(rings_.begin(), rings_.end(), 0.f);
}

void ReverbModel::processReplace(const float* inL, const float* inR, float* outL, float* outR, int n, int skip) {
    // The per-filter state is held in locals for the block: the stores into
    // the rings then cannot be taken to alias it, so it stays in registers.
    // All combs share feedback and damping.
    constexpr int kAll = 2 * kCombs;
    float* ring[kAll];
    int size[kAll], index[kAll];
    float store[kAll];
    for (int i = 0; i < kCombs; ++i) {
        for (int c = 0; c < 2; ++c) {
            const CombFilter& f = c ? combR_[i] : combL_[i];
            // Even slots are left and odd slots right, so k & 1 selects the side in the loops
            // below.
            ring[2 * i + c] = f.ring;
            size[2 * i + c] = f.size;
            index[2 * i + c] = f.index;
            store[2 * i + c] = f.filterstore;
        }
    }
    float* apRing[2 * kAllpasses];
    int apSize[2 * kAllpasses], apIndex[2 * kAllpasses];
    for (int i = 0; i < kAllpasses; ++i) {
        for (int c = 0; c < 2; ++c) {
            const AllpassFilter& f = c ? apR_[i] : apL_[i];
            apRing[2 * i + c] = f.ring;
            apSize[2 * i + c] = f.size;
            apIndex[2 * i + c] = f.index;
        }
    }
    const float apFeedback = apL_[0].feedback;  // 0.5 for every all-pass
    // Reading one comb is enough because update() gives all of them the same three values.
    const float fb = combL_[0].feedback, d1 = combL_[0].damp1, d2 = combL_[0].damp2;
    const float gain = gain_, dry = dry_, wet1 = wet1_, wet2 = wet2_;
    while (n-- > 0) {
        // Both inputs are read before either output is written, so each output may share its own
        // channel's input buffer.
        const float input = (*inL + *inR) * gain;
        float sum[2] = {0.f, 0.f};
        for (int k = 0; k < kAll; ++k) {
            float* r = ring[k];
            const float out = flush(r[index[k]]);
            store[k] = flush(out * d2 + store[k] * d1);
            r[index[k]] = input + store[k] * fb;
            if (++index[k] >= size[k]) index[k] = 0;
            sum[k & 1] += out;
        }
        // Each pass replaces sum[side] with its output, which chains the four stages of a side
        // while left and right alternate.
        for (int k = 0; k < 2 * kAllpasses; ++k) {
            float* r = apRing[k];
            const float x = sum[k & 1];
            const float b = flush(r[apIndex[k]]);
            sum[k & 1] = b - x;
            r[apIndex[k]] = x + b * apFeedback;
            if (++apIndex[k] >= apSize[k]) apIndex[k] = 0;
        }
        const float l = sum[0], r = sum[1];
        *outL = *inL * dry + l * wet1 + r * wet2;
        *outR = *inR * dry + r * wet1 + l * wet2;
        // skip is the distance between successive samples of one channel, for example 2 for
        // interleaved stereo.
        inL += skip;
        inR += skip;
        outL += skip;
        outR += skip;
    }
    // Positions and low-pass memories go back to the filters so that the next block continues
    // without a break; the ring contents were changed in place.
    for (int i = 0; i < kCombs; ++i) {
        for (int c = 0; c < 2; ++c) {
            CombFilter& f = c ? combR_[i] : combL_[i];
            f.index = index[2 * i + c];
            f.filterstore = store[2 * i + c];
        }
    }
    for (int i = 0; i < kAllpasses; ++i) {
        apL_[i].index = apIndex[2 * i];
        apR_[i].index = apIndex[2 * i + 1];
    }
}

}  // namespace ivorel
