#pragma once
// Brings the wallpaper back after the desktop destroyed its window: a thread that waits 3 s and
// posts the internal reload command.

#include "src/wall/thread_starter.hpp"
#include "src/wall/wall_user_event.hpp"

namespace lumo::wall {

// Fails with the starter's reason when the thread cannot be started; nothing is posted then.
Result<void> start_reload_timer(WallProxy proxy, const ThreadStarter& start);

} // namespace lumo::wall
