/*
 * Height is computed in floating point, so the product of two 32-bit sides cannot overflow, and
 * rounded half away from zero.
 */
#include "sablemere/render/video_upscale.hpp"

#include "platform/sys/num.hpp"

#include <algorithm>

namespace sablemere::render {

std::optional<std::pair<std::uint32_t, std::uint32_t>> video_upscale_target(std::uint32_t width, std::uint32_t height,
                                                                            std::uint32_t slot_width,
                                                                            std::uint32_t max_side) {
    if (width == 0 || height == 0 || slot_width == 0) return std::nullopt;
    const std::uint32_t limit = std::max<std::uint32_t>(max_side, 1);
    const std::uint32_t tw = std::min(slot_width, limit);
    const double rows = lumo::round_half_away(static_cast<double>(height) * tw / width);
    // The capped width feeds the height: 1920×1080 in a 1280 slot gives 720 rows. Clamping gives
    // up the aspect for extreme frames, but keeps at least one row.
    const auto th = std::clamp<std::uint32_t>(lumo::saturating_cast<std::uint32_t>(rows), 1, limit);
    return std::pair{tw, th};
}

} // namespace sablemere::render
