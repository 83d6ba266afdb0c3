#pragma once
// The minimum, maximum and clamp the drawers use, with the NaN rules of the original program's
// number type: min and max of a NaN and a number give the number, and a clamped NaN stays NaN.
// std::min and std::max would instead depend on the argument order.

#include <cmath>

namespace quillon::scene {

template <class F>
constexpr F nan_min(F a, F b) { return std::fmin(a, b); }

template <class F>
constexpr F nan_max(F a, F b) { return std::fmax(a, b); }

template <class F>
constexpr F nan_clamp(F x, F lo, F hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

} // namespace quillon::scene
