#pragma once
// The monitors of the user's session, where the wallpaper can go: the outputs of a Wayland
// compositor that offers the layer shell (the wallpaper is a layer surface there), else the X
// display's monitors.

#include "platform/desktop/snapshot.hpp"

#include <vector>

namespace lumo::wayland {
class Connection;
}

namespace lumo::desktop {

// The connection's outputs in the compositor's order: the output's name as the device, its
// logical rectangle. Wayland knows no primary output; the first one, where a wallpaper without
// a chosen monitor goes, is marked primary.
std::vector<MonitorRecord> output_monitors(const wayland::Connection& connection);

// Over a connection of its own each time; empty when neither a compositor nor a display answers.
std::vector<MonitorRecord> session_monitors();

} // namespace lumo::desktop
