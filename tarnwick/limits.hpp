#pragma once
// Bounds on counts read from a beatmap, so that a file cannot make the reader or the work that
// follows it (nested slider events, per-node samples) allocate without bound.

#include <cstdint>

namespace tarnwick {

// A slider with more slides than this is refused ("Repeat count is way too high").
inline constexpr std::int32_t max_slides = 9000;

// Slides of all sliders of one beatmap together: far above any real map (a marathon has a few
// thousand), low enough that a node list per slide stays within memory.
inline constexpr std::uint64_t max_total_slides = std::uint64_t{1} << 22;

} // namespace tarnwick
