#include "effects/FeedbackGain.h"

#include "effects/EffectParams.h"

namespace ivorel {

void FeedbackGain::update(double target, bool rf, int index) {
    // The target arrives in double precision (a double factor times the
    // feedback parameter) and the glide stays in double until it is stored.
    const double g = target > 0.0 ? (target > 1.0 ? 1.0 : target) : 0.0;
    if (!rf) {
        value_ = static_cast<float>(g);
        return;
    }
    // First and third quarter: toward g; second and fourth: toward 1 - g.
    // The quarter boundaries themselves leave the value as it is.
    if ((index >= 0 && index < 1024) || (index > 2048 && index < 3072))
        value_ = static_cast<float>((value_ + g) * 0.5);
    else if ((index > 1024 && index < 2048) || (index > 3072 && index < 4096))
        value_ = static_cast<float>((1.0 - g + value_) * 0.5);
}

}  // namespace ivorel
