/*
 * Runs the performance calculator over the map text and hands its results to the model, either all
 * of them or none.
 */
#include "quillon/game/performance.hpp"

#include "quillon/pp/compute.hpp"

namespace quillon {

void fill_performance(GameModel& model, std::string_view text, tarnwick::Mods mods, const pellory::Judge& judge) {
    // A map the calculator refuses simply has no performance data.
    auto pp = pp::compute(text, mods, judge);
    // Returning before the first assignment keeps the model from being half filled.
    if (!pp) return;
    model.performance = pp->summary;
    model.pp_timeline = std::move(pp->pp_timeline);
    model.final_pp = pp->final_pp;
    model.perfect_pp = pp->perfect_pp;
    model.star_rating = pp->star_rating;
    model.aim_curve = std::move(pp->aim_curve);
    model.speed_curve = std::move(pp->speed_curve);
    model.reading_curve = std::move(pp->reading_curve);
}

} // namespace quillon
