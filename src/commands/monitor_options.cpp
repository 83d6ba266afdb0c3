#include "src/commands/monitor_options.hpp"

#include "src/protocol/json_writer.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace lumo::commands {

std::vector<MonitorOption> monitor_options(std::span<const desktop::MonitorRecord> monitors) {
    std::vector<MonitorOption> out;
    out.reserve(monitors.size());
    std::size_t number = 0;
    for (const auto& m : monitors) {
        ++number;
        out.push_back({m.device, fmt::format("显示器 {}({}×{}{})", number, m.width, m.height, m.primary ? ",主屏" : ""), m.primary});
    }
    std::stable_partition(out.begin(), out.end(), [](const MonitorOption& o) { return o.primary; });
    return out;
}

std::string monitor_options_json(std::span<const MonitorOption> options) {
    std::string out;
    protocol::JsonWriter json(out);
    json.raw("[");
    bool first = true;
    for (const auto& o : options) {
        if (!first) json.raw(",");
        first = false;
        json.raw("{");
        json.key("device", true);
        json.string(o.device);
        json.key("label", false);
        json.string(o.label);
        json.key("primary", false);
        json.boolean(o.primary);
        json.raw("}");
    }
    json.raw("]");
    return out;
}

} // namespace lumo::commands
