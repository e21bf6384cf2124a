#pragma once

namespace ivorel {

// The position one step up or down from `position` among `count` positions
// 0..count-1 (count > 0), wrapping at both ends: up from the last gives 0,
// down from 0 gives count - 1. `position` may lie one outside the range
// (-1 or count): each step from there lands inside it (up from -1 gives 0,
// down from count gives count - 1, up from count and down from -1 wrap).
constexpr int wrapStep(int position, int count, bool up) {
    const int last = count - 1;
    if (up) return position >= last ? 0 : position + 1;
    return position <= 0 ? last : position - 1;
}

}  // namespace ivorel
