#include "src/ctl/monitor_rect.hpp"

#include "platform/desktop/session_monitors.hpp"

#include <algorithm>

namespace lumo::ctl {

std::optional<std::vector<std::int32_t>> monitor_rect(const std::optional<std::string_view>& name,
                                                      std::span<const desktop::MonitorRecord> monitors) {
    if (monitors.empty()) return std::nullopt;
    auto chosen = monitors.end();
    if (name) chosen = std::ranges::find_if(monitors, [&](const auto& m) { return m.device == *name; });
    if (chosen == monitors.end()) chosen = std::ranges::find_if(monitors, [](const auto& m) { return m.primary; });
    if (chosen == monitors.end()) chosen = monitors.begin();
    return std::vector<std::int32_t>{chosen->x, chosen->y, chosen->width, chosen->height};
}

std::optional<std::vector<std::int32_t>> monitor_rect(const std::optional<std::string_view>& name) {
    const auto monitors = desktop::session_monitors();
    return monitor_rect(name, monitors);
}

} // namespace lumo::ctl
