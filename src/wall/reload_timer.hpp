#pragma once
// Brings the wallpaper back after the desktop destroyed its window: a thread that waits 3 s and
// posts the internal reload command.

#include "src/wall/wall_user_event.hpp"

namespace lumo::wall {

// Stops the process with "failed to spawn thread" when no thread can be started.
void start_reload_timer(WallProxy proxy);

} // namespace lumo::wall
