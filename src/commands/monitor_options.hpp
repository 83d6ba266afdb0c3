#pragma once
// `MonitorOption`, one element of the reply of `monitors`: the monitor's device name (what the
// `monitor` setting stores), the label the page shows and whether it is the primary one.

#include "platform/desktop/snapshot.hpp"

#include <span>
#include <string>
#include <vector>

namespace lumo::commands {

struct MonitorOption {
    std::string device;
    std::string label;
    bool primary = false;
    friend bool operator==(const MonitorOption&, const MonitorOption&) = default;
};

// Numbered from 1 in the order given, labelled "显示器 {n}({w}×{h})" (",主屏" before the closing
// parenthesis of the primary one), then sorted stably with the primary first: the others keep
// their order and every monitor its number.
std::vector<MonitorOption> monitor_options(std::span<const desktop::MonitorRecord> monitors);

std::string monitor_options_json(std::span<const MonitorOption> options);

} // namespace lumo::commands
