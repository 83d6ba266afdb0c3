#pragma once
// Starting a short-lived thread nobody waits for, with the system's refusal as a value: the
// renderer plays on when a helper thread cannot be had, and tests stand in a refusing starter.

#include "platform/sys/error.hpp"

#include <functional>

namespace lumo::wall {

using ThreadStarter = std::function<Result<void>(std::function<void()>)>;

// Runs `body` on a detached thread; fails with the system's reason when none can be started.
Result<void> start_detached_thread(std::function<void()> body);

} // namespace lumo::wall
