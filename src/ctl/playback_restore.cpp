#include "src/ctl/playback_restore.hpp"

namespace lumo::ctl {

// Playing the playlist's tracks is not built yet: there is nothing to restore.
Result<void> restore_playback(App&) { return {}; }

} // namespace lumo::ctl
