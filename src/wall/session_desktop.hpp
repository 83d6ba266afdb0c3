#pragma once
// Which desktop the wallpaper goes on: Wayland first, where the compositor offers the layer shell;
// the X display otherwise (a Wayland session without the layer shell, GNOME's, through XWayland).

#include "platform/wayland/connection.hpp"
#include "src/wall/desktop.hpp"

#include <memory>

namespace lumo::wall {

struct SessionDesktop {
    // Set when the wallpaper is a layer surface: the loop waits on this connection too.
    std::shared_ptr<wayland::Connection> wayland;
    // None when neither a compositor with the layer shell nor an X display answers.
    std::unique_ptr<Desktop> desktop;
};

// Logs which one it took, and why. The event loop that is given the compositor's connection
// watches it (see display_connection_lost.hpp).
SessionDesktop open_session_desktop();

} // namespace lumo::wall
