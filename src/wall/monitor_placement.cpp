#include "src/wall/monitor_placement.hpp"

namespace lumo::wall {

WallPlacement monitor_placement(const std::optional<std::vector<std::int32_t>>& monitor) {
    if (!monitor || monitor->size() != 4) return {};
    const auto& m = *monitor;
    if (m[2] <= 0 || m[3] <= 0) return {};
    return WallPlacement{1, m[0], m[1], static_cast<std::uint32_t>(m[2]), static_cast<std::uint32_t>(m[3])};
}

} // namespace lumo::wall
