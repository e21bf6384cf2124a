#pragma once
#include <vector>

#include "effects/EffectParams.h"

namespace ivorel {

// Four slice-sized copies for the crossfade types: path A left/right and
// path B left/right. Their contents matter only within one slice.
struct CrossfadeScratch {
    static constexpr int kSize = 16384;
    CrossfadeScratch() : al(kSize, 0.f), ar(kSize, 0.f), bl(kSize, 0.f), br(kSize, 0.f) {}
    void clear();
    std::vector<float> al, ar, bl, br;
};

// Blends the two processed paths with an LFO-driven weight on path A.
class CrossfadeMixer {
public:
    void clear() { s_ = 0.f; }
    // Reads the scratch at 0 .. count-1, writes left/right at start .. start+count-1.
    void process(float* left, float* right, int start, int count, const CrossfadeScratch& scratch,
                 const EffectParams& p, EffectShared& shared);
    float smoothed() const { return s_; }

private:
    float s_ = 0.f;
};

}  // namespace ivorel
