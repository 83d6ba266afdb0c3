#pragma once
// The size of the drawing target for a window: 16:9 within a pixel, inside the window, even
// sides, at most 2560 × 1440.

#include <cstdint>
#include <utility>

namespace lumo::wall {

std::pair<std::uint32_t, std::uint32_t> render_size(std::uint32_t window_width, std::uint32_t window_height);

} // namespace lumo::wall
