#pragma once
// The number helpers the drawers share. The minimum, maximum and clamp follow the NaN rules of
// the original program's number type: min and max of a NaN and a number give the number, and a
// clamped NaN stays NaN. std::min and std::max would instead depend on the argument order.

#include "quillon/lib/point.hpp"
#include "tarnwick/vec2.hpp"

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

// A double narrowed to the f32 that the drawing primitives take.
constexpr float f32(double v) { return static_cast<float>(v); }

// Both coordinates finite: the drawers pass over a point with a NaN or an infinity.
inline bool finite(tarnwick::Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace quillon::scene
