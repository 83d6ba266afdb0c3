#pragma once
// The play/pause button of the page and of the tray. A track in the middle pauses or goes on; a
// track at its end (nothing followed it) plays again from its start; with nothing loaded the
// playlist's current entry is played, so the button never does nothing while there is
// something to play.

#include "platform/sys/error.hpp"

namespace lumo::ctl {

class App;

Result<void> toggle_play(App& app);

} // namespace lumo::ctl
