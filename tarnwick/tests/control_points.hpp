#pragma once
// Slider control points written the short way in the tests: one that starts a segment of a
// curve kind, and one that only continues the segment before it.

#include "tarnwick/path.hpp"

#include <optional>

namespace tarnwick::testing {

inline PathControlPoint typed(SplineType kind, Vec2 p, std::optional<int> degree = std::nullopt) {
    return {PathType{kind, degree}, p};
}

inline PathControlPoint plain(Vec2 p) { return {std::nullopt, p}; }

} // namespace tarnwick::testing
