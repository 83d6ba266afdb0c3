#pragma once
// The quintic and quadratic ease-outs that the circle, slider and spinner drawers apply to a
// progress directly.

#include "quillon/scene/num.hpp"

namespace quillon::scene {

// 1 + (x - 1)^5 with x clamped to 0..1.
inline double quint_out(double x) {
    const double c = nan_clamp(x, 0.0, 1.0) - 1.0;
    return 1.0 + c * c * c * c * c;
}

// x (2 - x), unclamped.
constexpr double quad_out(double x) { return x * (2.0 - x); }

} // namespace quillon::scene
