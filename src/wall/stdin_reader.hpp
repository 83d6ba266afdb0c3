#pragma once
// The thread that reads command lines from standard input and hands them to the loop.

#include "src/wall/command_queue.hpp"
#include "src/wall/event_out.hpp"
#include "src/wall/wall_user_event.hpp"

#include <memory>

namespace lumo::wall {

// Reads `fd` until its end. Each command goes into the queue, followed by CommandsPending; a
// line that is no command is logged and answered with an `error` event, so its sender learns
// that it was dropped. The end of input, a read error or a line that is not UTF-8 posts quit.
void stdin_reader(int fd, WallProxy proxy, std::shared_ptr<CommandQueue> queue, std::shared_ptr<EventOut> out);

} // namespace lumo::wall
