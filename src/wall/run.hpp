#pragma once
// The renderer process: set-up, the event loop, and the exit code.

#include <span>
#include <string>

namespace lumo::wall {

// 0 after a normal end of the loop, 1 when the loop cannot be created or fails. The caller ends
// the process with the code at once: threads still run (the reader blocked in read).
int run(std::span<const std::string> args);

} // namespace lumo::wall
