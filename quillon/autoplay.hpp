#pragma once
// The built-in automatic player: it hits every circle on time, follows every slider, circles every
// spinner and alternates its two keys on quick streams. The judge plays its frames exactly as it
// would a recorded replay.

#include "pellory/replay_frame.hpp"
#include "tarnwick/process.hpp"

#include <span>
#include <vector>

namespace quillon::autoplay {

using ReplayFrame = pellory::ReplayFrame;

// Frames sorted by time; empty for no objects. `preempt` is the map's approach time in ms.
std::vector<ReplayFrame> generate(std::span<const tarnwick::HitObject> objects, double preempt);

} // namespace quillon::autoplay
