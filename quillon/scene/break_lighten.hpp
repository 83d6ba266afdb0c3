#pragma once
// How much brighter the background is while nothing is to be played: before the map, in long
// breaks and after the last object; and the letterbox bars that some maps ask for in breaks.

#include "tarnwick/beatmap.hpp"

#include <span>

namespace quillon {
struct GameModel;
}

namespace quillon::scene {

// Breaks shorter than this neither lighten the background nor show letterbox bars.
inline constexpr double min_break_length = 650.0;

// The extra brightness at t, 0 .. 0.3. first_start and last_end (the first object's start, the
// last object's end) count only with has_objects. A NaN time gives 0.
float break_lighten_curve(std::span<const tarnwick::BreakPeriod> breaks, bool has_objects, double first_start,
                          double last_end, double t);

// The curve for the model's breaks and objects.
float break_lighten_at(const GameModel& model, double t);

// The background's brightness at t: the opacity, lightened in breaks when asked (capped at 1),
// else the opacity clamped to 0..1.
float background_brightness(float opacity, bool lighten, const GameModel& model, double t);

// The opacity of the letterbox bars at t: they slide in over 325 ms from a long break's start
// and out over its last 325 ms.
double letterbox_alpha(std::span<const tarnwick::BreakPeriod> breaks, double t);

} // namespace quillon::scene
