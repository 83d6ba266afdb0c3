#pragma once
// Which monitor the renderer draws on: the `monitor` setting names one by its output name.

#include "platform/desktop/snapshot.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lumo::ctl {

// x, y, width, height of the monitor named exactly `name`; with no name or no such monitor the
// first primary one, else the first; none when there are no monitors.
std::optional<std::vector<std::int32_t>> monitor_rect(const std::optional<std::string_view>& name,
                                                      std::span<const desktop::MonitorRecord> monitors);

// The same over the session's monitors now (Wayland outputs or X monitors); none without any.
std::optional<std::vector<std::int32_t>> monitor_rect(const std::optional<std::string_view>& name);

} // namespace lumo::ctl
