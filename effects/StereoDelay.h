#pragma once
#include <vector>

#include "core/base/SliceContext.h"

namespace ivorel {

// Two independent feedback delays, left (DelTime1/DelFeed1/DelMix1) and
// right (DelTime2/...). Each ring holds N samples, N the integer part of the
// sample rate at construction; the delay time follows the square of the
// time parameter. Read and write positions wrap at the current length and
// are never re-aligned, so the echo time depends on their history.
class StereoDelay {
public:
    explicit StereoDelay(float constructionSampleRate);
    void clear();  // silences both rings; the positions stay
    void process(float* left, float* right, int start, int count, const SliceContext& ctx);

    int capacity() const { return n_; }
    // Ring length for time parameter t: trunc(N * t * t), within 1..N.
    int ringLength(float t) const;
    // Mix curve: 2 mix^2 below 0.5, mix above.
    static float mixCurve(float mix);
    int writePosition(int channel) const { return ch_[channel].write; }
    int readPosition(int channel) const { return ch_[channel].read; }
    const float* ring(int channel) const { return ch_[channel].ring.data(); }

private:
    struct Channel {
        std::vector<float> ring;
        int write = 0, read = 0;
    };
    static void processChannel(Channel& ch, float* x, int count, int len, float m, float fb, float d);
    int n_;
    Channel ch_[2];
};

}  // namespace ivorel
