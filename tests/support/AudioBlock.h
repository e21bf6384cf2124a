#pragma once
// Output buffers of one block for tests that hand a host's buffers over.
#include <algorithm>
#include <cmath>
#include <vector>

namespace testing_support {

// Two output channels of one block.
struct Block {
    explicit Block(int frames, float fill = 0.f) : l(frames, fill), r(frames, fill), ptrs{l.data(), r.data()} {}
    float peak() const {
        float p = 0.f;
        for (float x : l) p = std::max(p, std::fabs(x));
        for (float x : r) p = std::max(p, std::fabs(x));
        return p;
    }
    std::vector<float> l, r;
    float* ptrs[2];
};

}  // namespace testing_support
