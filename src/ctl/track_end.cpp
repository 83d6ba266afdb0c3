#include "src/ctl/track_end.hpp"

namespace lumo::ctl {

// Playing the playlist's tracks is not built yet, so a track's end advances nothing.
void on_track_ended(App&) {}

} // namespace lumo::ctl
