#pragma once
// Volumes and opacities are fractions from 0 to 1.

#include <algorithm>
#include <cmath>

namespace lumo::wall {

// The value clamped to [0, 1]; NaN, which no clamp orders, counts as 0.
inline float clamp_unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

} // namespace lumo::wall
