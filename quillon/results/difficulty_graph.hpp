#pragma once
// The "Difficulty Graph" panel of the results: the aim, speed and reading strains of the map
// over time, a legend, and the misses marked along the time axis.

#include "quillon/game/game_model.hpp"
#include "quillon/results/panel_box.hpp"

#include <optional>
#include <span>
#include <vector>

namespace quillon::results {

inline constexpr float difficulty_plot_height = 83;

// Whether the panel is shown: one of the three series has two points or more.
bool has_difficulty_graph(const GameModel& model);

// t0 from the first point of the first non-empty series (aim, speed, reading); t1 the end of the
// last object when later, else that series' last point. Nothing without any point.
struct TimeRange {
    double t0 = 0, t1 = 0;
};
std::optional<TimeRange> difficulty_time_range(const GameModel& model);

// The horizontal place of time t in the plot: a range that does not grow puts it at the left.
float time_x(double t, const TimeRange& range, float left, float width);

// The line's points: each value over the series' largest (NaN values left out, of the peak and
// of the line) up from the plot's bottom.
std::vector<Point> difficulty_points(std::span<const std::pair<double, double>> series, const TimeRange& range,
                                     float left, float width, float bottom);

// The misses marked: those within the range, as x places.
std::vector<float> miss_marks(std::span<const double> miss_times, const TimeRange& range, float left, float width);

void difficulty_line(const PanelCanvas& canvas, std::span<const std::pair<double, double>> series, Colour colour,
                     float left, float width, float bottom, const TimeRange& range);

void draw_difficulty_graph(const PanelCanvas& canvas, const ContentRect& content, const GameModel& model);

} // namespace quillon::results
