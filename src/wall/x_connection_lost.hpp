#pragma once
// The X server gone (killed, or the session ended): Xlib's own handler would call exit() with
// the worker threads still running. Ours says why, tells the control process, and ends the
// process at once.

#include "src/wall/event_out.hpp"

#include <memory>

namespace lumo::wall {

// Logs at Error and writes `error` "X 显示连接已断开" through the writer installed below, then
// _exit(1).
[[noreturn]] void x_connection_lost();

// Makes `x_connection_lost` Xlib's I/O error handler for every X connection of the process, with
// `out` as its writer; the last call's `out` is the one written to.
void install_x_connection_lost_handler(std::shared_ptr<EventOut> out);

} // namespace lumo::wall
