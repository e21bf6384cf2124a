#pragma once
#include <cstdint>
#include <vector>

namespace ivorel {

// trunc(32767 * sin(2 pi i / 4096)) for i = 0..4095; the core reads 0..1024.
const int16_t* sineTable16();

// Two-tap rotating-delay pitch shifter on a 4096-sample ring. The taps are
// half the ring apart and crossfaded by a quarter-sine window of their
// distance to the write index, so neither tap is heard passing it.
class PitchShiftCore {
public:
    static constexpr int kSize = 4096;
    PitchShiftCore() : ring_(kSize, 0.f), window_(sineTable16()) {}
    void clear();
    // Writes x, advances the read position by ratio (read speed over write
    // speed) and returns the shifted sample; d is the current denormal offset.
    float shift(float x, double ratio, float d);

    int writeIndex() const { return w_; }
    float readPosition() const { return p_; }
    // Places the write index and read position (tests, and a defined start).
    void setPositions(int w, float p);
    const float* ring() const { return ring_.data(); }
    float* ring() { return ring_.data(); }

private:
    std::vector<float> ring_;
    const int16_t* window_;
    int w_ = 0;
    float p_ = 0.f;
};

}  // namespace ivorel
