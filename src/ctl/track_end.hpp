#pragma once
// The automatic advance when the renderer reports the end of a track.

namespace lumo::ctl {

class App;

// Runs on the event pump's thread, which reads nothing further until it returns. True when the
// next track was sent.
bool on_track_ended(App& app);

} // namespace lumo::ctl
