/*
 * Turns a beatmap's text and a judged play into the performance record. The text becomes the
 * difficulty input, which is rated together with the judge's object count and events, and the
 * resulting rating is then reduced to the fields a play keeps. An unreadable map or a refused
 * rating passes through as an empty optional.
 */
#include "quillon/pp/compute.hpp"

#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/live.hpp"

#include <utility>
#include <vector>

namespace quillon::pp {
namespace {

PerformanceSummary summary_of(const PerformanceAttributes& achieved, const PerformanceAttributes& perfect) {
    // The order is positional: all twelve are doubles, so a swapped pair would still compile. The
    // perfect total lands at index 6.
    return {achieved.total,      achieved.aim,    achieved.speed, achieved.accuracy, achieved.flashlight,
            achieved.reading,    perfect.total,   perfect.aim,    perfect.speed,     perfect.accuracy,
            perfect.flashlight,  perfect.reading};
}

// The judge's events as the calculator reads them; their labels point into `judge`.
std::vector<LiveEvent> live_events(const pellory::Judge& judge) {
    std::vector<LiveEvent> events;
    events.reserve(judge.events.size());
    for (const auto& e : judge.events) events.push_back({e.label, e.time, e.object, e.combo, pellory::to_byte(e.result)});
    return events;
}

} // namespace

std::optional<PlayRating> rate_judged_play(std::string_view text, std::uint32_t mods, const pellory::Judge& judge) {
    // Clears bits 30 and 31 before the mods reach the calculator: 0x40000040 becomes 0x40.
    auto input = difficulty_input(text, mods & 0x3fffffffu);
    if (!input) return std::nullopt;
    return rate_play(std::move(*input), judge.objects.size(), live_events(judge));
}

PlayPerformance play_performance(PlayRating&& rating) {
    PlayPerformance out;
    out.aim_curve = std::move(rating.aim_curve);
    out.speed_curve = std::move(rating.speed_curve);
    out.reading_curve = std::move(rating.reading_curve);
    out.pp_timeline = std::move(rating.live.timeline);
    // Reads the timeline from `out`, since the line above has moved it out of `rating`.
    out.final_pp = out.pp_timeline.empty() ? 0.0 : out.pp_timeline.back().second;
    out.perfect_pp = rating.perfect.total;
    out.star_rating = rating.difficulty.star_rating;
    out.summary = summary_of(rating.live.achieved, rating.perfect);
    return out;
}

std::optional<PlayPerformance> compute(std::string_view text, std::uint32_t mods, const pellory::Judge& judge) {
    auto rating = rate_judged_play(text, mods, judge);
    if (!rating) return std::nullopt;
    return play_performance(std::move(*rating));
}

} // namespace quillon::pp
