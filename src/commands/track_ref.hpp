#pragma once
// `TrackRef`, the page's record of a track: the reply of `playing_track` and `current_track`.

#include "src/playlist/queue_entry.hpp"

#include <string>

namespace lumo::commands {

// {"setId","sha2","qid","mods","title","artist","lengthMs"} in that order; sha2 null when the
// track has no difficulty of its own, lengthMs as a 64-bit float.
std::string track_ref_json(const QueueEntry& track);

} // namespace lumo::commands
