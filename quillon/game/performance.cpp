#include "quillon/game/performance.hpp"

#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/play_rating.hpp"

#include <vector>

namespace quillon {

void fill_performance(GameModel& model, std::string_view text, tarnwick::Mods mods, const pellory::Judge& judge) {
    // The calculator reads the text itself; a map it refuses simply has no performance data.
    auto input = pp::difficulty_input(text, mods & 0x3fffffffu);
    if (!input) return;
    std::vector<pp::LiveEvent> events;
    events.reserve(judge.events.size());
    for (const auto& e : judge.events) {
        events.push_back({e.label, e.time, e.object, e.combo, pellory::to_byte(e.result)});
    }
    auto rating = pp::rate_play(std::move(*input), judge.objects.size(), events);

    const auto& achieved = rating.live.achieved;
    const auto& perfect = rating.perfect;
    model.performance = PerformanceSummary{achieved.total, achieved.aim,      achieved.speed,    achieved.accuracy,
                                           achieved.flashlight, achieved.reading, perfect.total, perfect.aim,
                                           perfect.speed,       perfect.accuracy, perfect.flashlight,
                                           perfect.reading};
    model.pp_timeline = std::move(rating.live.timeline);
    model.final_pp = model.pp_timeline.empty() ? 0.0 : model.pp_timeline.back().second;
    model.perfect_pp = perfect.total;
    model.star_rating = rating.difficulty.star_rating;
    model.aim_curve = std::move(rating.aim_curve);
    model.speed_curve = std::move(rating.speed_curve);
    model.reading_curve = std::move(rating.reading_curve);
}

} // namespace quillon
