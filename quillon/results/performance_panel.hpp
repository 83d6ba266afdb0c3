#pragma once
// The "Performance Breakdown" panel of the results: one bar per part of the performance points
// that a perfect play would earn anything from, and the achieved and maximum totals.

#include "quillon/game/game_model.hpp"
#include "quillon/game/judgement_queries.hpp"
#include "quillon/results/panel_box.hpp"

#include <string>
#include <vector>

namespace quillon::results {

// The five parts in display order, (label, achieved, maximum as weight); all 0 without pp.
std::vector<LabelledValue> performance_parts(const GameModel& model);
// The parts listed: those whose maximum is away from 0.
std::size_t listed_part_count(const GameModel& model);

// The panel's content height for n listed parts; never below 96.
float performance_height(std::size_t listed_parts);

// "{}%" of achieved over maximum, rounded and held to 0..999.
std::string percent_text(double achieved, double maximum);
// A total rounded to a whole number; NaN shows 0.
std::string pp_total_text(double total);

void draw_performance(const PanelCanvas& canvas, const ContentRect& content, const GameModel& model);

} // namespace quillon::results
