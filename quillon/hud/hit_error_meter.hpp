#pragma once
// The HUD's hit-error meter at the bottom centre (a tick per recent hit against the hit
// windows, a running mean marker and the unstable rate) and the live aim graph at the top
// right (the results' heatmap of the hits so far). Both only draw when their switch is on.

#include "quillon/game/game_model.hpp"
#include "quillon/hud/hud_frame.hpp"
#include "quillon/hud/state.hpp"
#include "quillon/lib/colour.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace quillon::hud {

inline constexpr std::size_t meter_tick_limit = 50;
inline constexpr double meter_tick_life = 5100;  // ms

// Moves the meter to the records at or before t and gives their number: each new record pulls
// the mean a tenth of the way to its offset and restarts the marker's tween towards it.
std::size_t update_meter(MeterState& state, std::span<const HitErrorPoint> records, double t);
// Where the mean marker stands at t: its tween's value (QuintOut over 800 ms), 0 without one.
double marker_mean(const MeterState& state, double t);

Colour tick_colour(std::uint8_t result);

// A tick of a record at t: where on the meter (-1..1 of its half width), how tall (0..1 of its
// full height) and how opaque. Nothing when it is outside its life or too faint to draw.
struct TickLook {
    double place = 0;
    double grow = 0;
    double alpha = 0;
};
std::optional<TickLook> tick_look(const HitErrorPoint& record, double t, double meh_window);

// Draws the meter at t (nothing before the first record) and gives the ticks drawn.
std::uint32_t draw_hit_error_meter(HudFrame& f, MeterState& state, const GameModel& model, bool bars);

// The live aim graph's top edge in layout units: under the legacy counters when they are drawn,
// and lower by the pp counter when it shows.
double aim_graph_top(const CounterState& counters, bool legacy_counters, bool pp_shown);
// Draws the graph of the records at or before t; gives the heatmap cells drawn.
std::uint32_t draw_aim_graph(HudFrame& f, const GameModel& model, double top);

} // namespace quillon::hud
