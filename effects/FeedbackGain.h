#pragma once

namespace ivorel {

// Feedback amount shared by the resonator and flanger, and spread amount of
// the filter bank. Set by each of those stages at the start of its slice;
// with the RF shapes it glides toward the target or its complement by the
// quarter of the LFO cycle. Kept within 0..1 (the target is limited to 0..1),
// which keeps both feedback loops stable.
class FeedbackGain {
public:
    float value() const { return value_; }
    void set(float v) { value_ = v; }
    // target: the stage's own feedback target; index: LFO table index 0..4095.
    void update(double target, bool rf, int index);

private:
    float value_ = 0.f;
};

}  // namespace ivorel
