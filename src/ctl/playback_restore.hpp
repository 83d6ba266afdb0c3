#pragma once
// Playing again what was playing: after a renderer restart, and at start-up.

#include "platform/sys/error.hpp"

namespace lumo::ctl {

class App;

// Rebuilds the playlist from the saved list and plays its current entry (or the saved library
// track), trying twice; a track that cannot be played is cleared from the settings and the
// beatmap saved by its path is played instead, when there is one. With nothing saved nothing is
// sent and no renderer is started. The only error is that of sending the saved path's `load`.
Result<void> restore_playback(App& app);

} // namespace lumo::ctl
