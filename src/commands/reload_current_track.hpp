#pragma once
// Loads the library track that plays again, from where the renderer last said it was: a change of
// monitor or of the storyboard switch only takes effect with a new `load`.

namespace lumo::ctl {
class App;
}

namespace lumo::commands {

// Nothing when the track playing is no library track or none was loaded. The difficulty and the
// mods are those the track played with: `lazer_sha2`, and the mods (and qid) of the playlist's
// current entry when that entry is the track. The start is the kept `status` position, raised to
// 0; 0 after any other kept event. A kept `status` that was not playing is followed by `pause`.
// Every failure of the play is dropped.
void reload_current_track(ctl::App& app);

} // namespace lumo::commands
