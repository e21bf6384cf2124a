#pragma once
#include <vector>

namespace ivorel {

// Stereo reverberator of the Freeverb design: eight parallel low-passed comb
// filters and four series all-passes per channel. The tuning lengths are in
// samples at every rate; the right channel's are the left's plus 23.
class ReverbModel {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;
    static constexpr int kStereoSpread = 23;
    static const int kCombTuning[kCombs];
    static const int kAllpassTuning[kAllpasses];

    struct CombFilter {
        float feedback = 0.f, filterstore = 0.f, damp1 = 0.f, damp2 = 0.f;
        float* ring = nullptr;
        int size = 0, index = 0;
        float process(float x);
    };
    struct AllpassFilter {
        float feedback = 0.5f;
        float* ring = nullptr;
        int size = 0, index = 0;
        float process(float x);
    };

    ReverbModel();
    ReverbModel(const ReverbModel&) = delete;
    ReverbModel& operator=(const ReverbModel&) = delete;

    void setRoomSize(float v);
    void setDamp(float v);
    void setWet(float v);
    void setDry(float v);
    void setWidth(float v);
    void setMode(float v);
    float getRoomSize() const;
    float getDamp() const;
    float getWet() const;
    float getDry() const;
    float getWidth() const;
    float getMode() const;

    // Zeroes every ring (unless in freeze mode); comb stores and indices stay.
    void mute();
    void processReplace(const float* inL, const float* inR, float* outL, float* outR, int n, int skip);

    const CombFilter& comb(int channel, int i) const { return channel ? combR_[i] : combL_[i]; }
    const AllpassFilter& allpass(int channel, int i) const { return channel ? apR_[i] : apL_[i]; }
    CombFilter& comb(int channel, int i) { return channel ? combR_[i] : combL_[i]; }

private:
    void update();

    float gain_, roomsize_, roomsize1_, damp_, damp1_, wet_, wet1_, wet2_, dry_, width_, mode_;
    CombFilter combL_[kCombs], combR_[kCombs];
    AllpassFilter apL_[kAllpasses], apR_[kAllpasses];
    std::vector<float> rings_;
};

}  // namespace ivorel
