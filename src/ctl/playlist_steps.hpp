#pragma once
// The tray's previous and next: one step through the play order, in every play mode.

#include "platform/sys/error.hpp"

namespace lumo::ctl {

class App;

// The next entry (past the last, the first; in `random` a new shuffle), saved and played from
// its start. Nothing to play is success; a failed play leaves the playlist moved.
Result<void> next_track(App& app);
// The previous entry (before the first, the last), without reshuffling.
Result<void> prev_track(App& app);

} // namespace lumo::ctl
