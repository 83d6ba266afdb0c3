#pragma once
// The calculator's whole answer for one judged play: the map's difficulty and strains, the
// perfect play, and the performance along the play, from one pass over the map.

#include "quillon/pp/difficulty.hpp"
#include "quillon/pp/live.hpp"
#include "quillon/pp/performance.hpp"

#include <span>
#include <utility>
#include <vector>

namespace quillon::pp {

using Curve = std::vector<std::pair<double, double>>;

struct PlayRating {
    DifficultyAttributes difficulty;
    Strains strains;
    PerformanceAttributes perfect;
    LivePerformance live;
    // The strain lists as (time, value): value i at the start of object i + 1.
    Curve aim_curve;
    Curve speed_curve;
    Curve reading_curve;
};

// `judged_objects` is the number of objects the judge played; `events` its judgements in order.
PlayRating rate_play(DifficultyInput input, std::size_t judged_objects, std::span<const LiveEvent> events);

// Pairs value i with the start time of object i + 1, for as many values as there are objects
// after the first.
Curve strain_curve(const std::vector<double>& values, const DifficultyInput& input);

} // namespace quillon::pp
