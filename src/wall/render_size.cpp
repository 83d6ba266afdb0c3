/*
 * Takes the tighter of the window's height and the height its width allows at 16:9, then derives
 * both sides from it.
 */
#include "src/wall/render_size.hpp"

#include <algorithm>

namespace lumo::wall {

std::pair<std::uint32_t, std::uint32_t> render_size(std::uint32_t window_width, std::uint32_t window_height) {
    // In 64 bits: 9 × a window side near 2^32 must not wrap.
    const std::uint64_t a = 9ull * window_width / 16;
    const std::uint64_t m = std::min<std::uint64_t>(a, window_height);
    const std::uint64_t h = std::max<std::uint64_t>(m, 1);
    const auto height = static_cast<std::uint32_t>(std::min<std::uint64_t>(h, 1440) & ~1ull);
    // For 1920 × 1000, m is 1000 and 16000 / 9 = 1777 is cut to the even 1776.
    const auto width = m > 1440 ? 2560u : static_cast<std::uint32_t>((16 * h / 9) & ~1ull);
    return {width, height};
}

} // namespace lumo::wall
