#pragma once
// Performance points of one judged play, in the shape the game model keeps them: the star
// rating, the three strain curves of the difficulty graph, the pp as it grows along the play, and
// the achieved and perfect values by skill.

#include "pellory/judge.hpp"
#include "quillon/pp/play_rating.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillon::pp {

// Achieved total, aim, speed, accuracy, flashlight and reading, then the same six for a perfect
// play.
using PerformanceSummary = std::array<double, 12>;

struct PlayPerformance {
    Curve aim_curve;
    Curve speed_curve;
    Curve reading_curve;
    std::vector<std::pair<double, double>> pp_timeline;  // (time, pp), times never decreasing
    double final_pp = 0;                                  // of the last timeline point; 0 without one
    double perfect_pp = 0;
    double star_rating = 0;
    PerformanceSummary summary{};
};

// The calculator reads `text` itself under `mods` (their low 30 bits) and rates the judged play.
// Nothing when it cannot read the map or refuses it.
std::optional<PlayPerformance> compute(std::string_view text, std::uint32_t mods, const pellory::Judge& judge);

// The two halves of `compute`, for callers that also want the calculator's own attributes: the
// whole answer of the calculator, then the part of it the play keeps.
std::optional<PlayRating> rate_judged_play(std::string_view text, std::uint32_t mods, const pellory::Judge& judge);
PlayPerformance play_performance(PlayRating&& rating);

} // namespace quillon::pp
