#pragma once
// The display server gone (the X server or the Wayland compositor killed, or the session ended):
// Xlib's own handler would call exit() with the worker threads still running. Ours says why,
// tells the control process, and ends the process at once.

#include "platform/window/display_connection_watch.hpp"
#include "src/wall/event_out.hpp"

#include <memory>

namespace lumo::wall {

// Logs at Error and writes `error` "X 显示连接已断开" or "Wayland 显示连接已断开" through the writer
// installed below, then _exit(1).
[[noreturn]] void display_connection_lost(window::DisplayProtocol protocol);

// Makes the X end above Xlib's I/O error handler for every X connection of the process, with
// `out` as the writer of both; the last call's `out` is the one written to.
void install_x_connection_lost_handler(std::shared_ptr<EventOut> out);

} // namespace lumo::wall
