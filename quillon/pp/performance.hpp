#pragma once
// Performance points of a play from the map's difficulty attributes and the play's counts.

#include "quillon/pp/difficulty.hpp"

#include <cstdint>
#include <optional>

namespace quillon::pp {

struct ScoreState {
    std::uint32_t max_combo = 0;
    std::uint32_t large_tick_hits = 0;  // slider ticks and repeats
    std::uint32_t small_tick_hits = 0;
    std::uint32_t slider_end_hits = 0;
    std::uint32_t great = 0;
    std::uint32_t ok = 0;
    std::uint32_t meh = 0;
    std::uint32_t misses = 0;
};

struct PerformanceAttributes {
    double total = 0;
    double aim = 0;
    double speed = 0;
    double accuracy = 0;
    double flashlight = 0;
    // The part of aim and speed owed to reading the approach (the approach rate and Hidden
    // bonuses); already inside `aim` and `speed`, not added to `total` again.
    double reading = 0;
    double effective_miss_count = 0;
    std::optional<double> speed_deviation;
};

// The score state of a perfect play of the map: every object great, every tick and end hit.
ScoreState perfect_score(const DifficultyAttributes& attributes);

// Whether the play has misses, combo breaks or unfollowed sliders: only then are the slider
// factor and the difficult-strain counts of the attributes read.
bool weighs_misses(const DifficultyAttributes& attributes, const ScoreState& score);

// The play's counts are clamped to what the map holds; absent counts mean a perfect play.
PerformanceAttributes calculate_performance(const DifficultyAttributes& attributes,
                                            const std::optional<ScoreState>& score = std::nullopt);

} // namespace quillon::pp
