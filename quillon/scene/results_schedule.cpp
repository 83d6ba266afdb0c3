/*
 * Takes the greatest finite end time by scanning every object, so the list need not be sorted by
 * end, and adds the fixed delay.
 */
#include "quillon/scene/results_schedule.hpp"

#include <cmath>

#include "quillon/game/game_model.hpp"

namespace quillon::scene {

std::optional<ResultsSchedule> results_schedule(const GameModel& model) {
    std::optional<double> last;
    for (const auto& o : model.objects) {
        // A NaN stored first would stay, as no comparison with it is true; an infinity would
        // outrank every real end.
        if (!std::isfinite(o.end_time)) continue;
        if (!last || o.end_time > *last) last = o.end_time;
    }
    if (!last) return std::nullopt;
    return ResultsSchedule{*last + results_delay_ms, results_fade_frames, results_fade_frames};
}

} // namespace quillon::scene
