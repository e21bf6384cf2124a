#include "effects/FeedbackGain.h"

#include "effects/EffectParams.h"

namespace ivorel {

void FeedbackGain::update(float target, bool rf, int index) {
    const float g = unitParam(target);
    if (!rf) {
        value_ = g;
        return;
    }
    // First and third quarter: toward g; second and fourth: toward 1 - g.
    // The quarter boundaries themselves leave the value as it is.
    if ((index >= 0 && index < 1024) || (index > 2048 && index < 3072))
        value_ = (value_ + g) * 0.5f;
    else if ((index > 1024 && index < 2048) || (index > 3072 && index < 4096))
        value_ = (1.f - g + value_) * 0.5f;
}

}  // namespace ivorel
