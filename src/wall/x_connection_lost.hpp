#pragma once
// The X server or the Wayland compositor gone (killed, or the session ended): Xlib's own handler
// would call exit() with the worker threads still running. Ours says why, tells the control
// process, and ends the process at once.

#include "src/wall/event_out.hpp"

#include <memory>

namespace lumo::wall {

// Logs at Error and writes `error` "X 显示连接已断开" through `out`, then _exit(1). For every X
// connection of the process; the last call's `out` is the one written to.
void install_x_connection_lost_handler(std::shared_ptr<EventOut> out);

// The same end when the server closes the connection of `display` (an Xlib Display*), noticed by
// a thread of its own: the GPU layer can spin in its present on a dead connection and never reach
// the Xlib call whose failure runs the handler above. Once per connection.
void watch_x_connection(void* display);

// The same watch over the Wayland compositor's connection (its socket `fd`): the compositor gone
// gives `error` "Wayland 显示连接已断开" and _exit(1).
void watch_wayland_connection(int fd);

// The process is ending by its own choice: a connection closing from here on is no loss.
void x_connections_ending();

} // namespace lumo::wall
