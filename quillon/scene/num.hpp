#pragma once
// The number helpers the drawers share. nan_min and nan_max are IEEE 754's minNum and maxNum
// (std::fmin, std::fmax): a NaN on either side gives the other argument, so a NaN time or size
// that meets a bound comes out as the bound; std::min and std::max would give the NaN or the
// number depending on which side it stood. nan_clamp only compares, so a NaN comes through as NaN.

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
