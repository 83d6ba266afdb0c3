#pragma once
// Where the track stood when the renderer last said: the position of the kept `status`, and
// whether it was paused. What a reload of the same track, or a new renderer after one that ended
// by itself, starts the track from.

#include "src/protocol/event.hpp"

#include <optional>

namespace lumo::ctl {

struct WallState;
class App;

struct TrackPlace {
    float start = 0.0f;
    bool paused = false;
    friend bool operator==(const TrackPlace&, const TrackPlace&) = default;
};

// From a kept `status`: its position, raised to 0 (0 when it is no number), and paused when it
// says not playing. After any other kept event, or none: the start, playing.
TrackPlace place_of(const std::optional<Event>& kept);
// The same of the last kept event, under its lock.
TrackPlace kept_place(WallState& state);

// Loads the library track that played (`lazer_set` and `lazer_sha2`, with the mods and qid of
// the playlist's current entry when that entry is the track) at the place, and sends `pause`
// after the load when the place was paused. False, with nothing sent, when the track playing is
// no library track. Every failure of the play is dropped.
bool replay_library_track(App& app, TrackPlace place);

} // namespace lumo::ctl
