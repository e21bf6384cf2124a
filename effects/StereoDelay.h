#pragma once
#include <cstdint>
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
    // A slice whose input alternates between two values per channel (in[c][0]
    // on even samples, in[c][1] on odd ones, offset d at the first) while both
    // mixes are 0: the output alternates too (out, same layout) and the rings
    // take the alternating values process would write. False, with nothing
    // changed, when a mix is not 0 or a ring sample to be read is not finite.
    // The rings are not written here: each channel keeps where its run of
    // alternating values began, how long it is and its two values, and the
    // next process (or settle) writes the run's last ring length of samples
    // into the ring at once.
    bool dryAlternating(int count, const SliceContext& ctx, const float in[2][2], float d, float out[2][2]);
    // Writes what dryAlternating kept into the rings (process does so first).
    void settle();

    int capacity() const { return n_; }
    // Ring length for time parameter t: trunc(N * t * t), within 1..N.
    int ringLength(float t) const;
    // Mix curve: 2 mix^2 below 0.5, mix above.
    static float mixCurve(float mix);
    int writePosition(int channel) const { return ch_[channel].write; }
    int readPosition(int channel) const { return ch_[channel].read; }
    // The ring as written: after dryAlternating, only once settled.
    const float* ring(int channel) const { return ch_[channel].ring.data(); }

private:
    struct Channel {
        std::vector<float> ring;
        int write = 0, read = 0;
        bool mayHoldNonFinite = false;  // set when process wrote an infinity or NaN
        // Dry silence not yet written to the ring: `pending` samples from
        // position pendingStart on, wrapping at pendingLength, sample j of
        // them holding pendingValue[j & 1].
        int64_t pending = 0;
        int pendingStart = 0, pendingLength = 1;
        float pendingValue[2] = {0.f, 0.f};
    };
    static void processChannel(Channel& ch, float* x, int count, int len, float m, float fb, float d);
    static void writePending(Channel& ch);
    int n_;
    Channel ch_[2];
};

}  // namespace ivorel
