#pragma once
// Playing again what was playing: after a renderer restart, and at start-up.

#include "platform/sys/error.hpp"

namespace lumo::ctl {

class App;

// Loads the saved track, when there is one, which starts a renderer for it.
Result<void> restore_playback(App& app);

} // namespace lumo::ctl
