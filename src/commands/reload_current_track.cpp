/*
 * Passes the place kept in the app's state straight on to the replay.
 */
#include "src/commands/reload_current_track.hpp"

#include "src/ctl/app.hpp"
#include "src/ctl/track_place.hpp"

namespace lumo::commands {

void reload_current_track(ctl::App& app) { (void)ctl::replay_library_track(app, ctl::kept_place(app.state())); }

} // namespace lumo::commands
