/*
 * Lists monitors from Wayland outputs or, failing that, from the X display.
 */
#include "platform/desktop/session_monitors.hpp"

#include "platform/desktop/x_desktop.hpp"
#include "platform/wayland/connection.hpp"

namespace lumo::desktop {

std::vector<MonitorRecord> output_monitors(const wayland::Connection& connection) {
    std::vector<MonitorRecord> monitors;
    for (const wayland::Output* o : connection.outputs()) {
        // empty() is read before the push, so only the first record is primary.
        monitors.push_back(MonitorRecord{o->name, o->x, o->y, o->width, o->height, monitors.empty()});
    }
    return monitors;
}

std::vector<MonitorRecord> session_monitors() {
    // A compositor without the layer shell also falls through to the X list.
    if (auto connection = wayland::Connection::open(); connection && (*connection)->layer_shell() != nullptr) {
        return output_monitors(**connection);
    }
    return list_monitors();
}

} // namespace lumo::desktop
