#pragma once
// The playlist kept in settings.json, so that it outlives the process.

namespace lumo::ctl {

class App;

// Copies the list and the current entry under the playlist lock, then writes them into the
// settings under the settings lock (never both at once) and saves. Save failures are dropped.
void persist_playlist(App& app);

} // namespace lumo::ctl
