#pragma once
// Where a `load` puts the wallpaper: its monitor rectangle, or the whole parent.

#include "src/wall/desktop.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumo::wall {

// Exactly x, y, width, height with width and height above 0 give a rectangle; anything else the whole parent.
WallPlacement monitor_placement(const std::optional<std::vector<std::int32_t>>& monitor);

} // namespace lumo::wall
