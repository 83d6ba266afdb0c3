#pragma once
// The HUD's counters: score, accuracy, performance points, combo and, in the skin style, the
// progress pie beside the accuracy. Each shows the play's value at t through its roll.

#include "quillon/game/game_model.hpp"
#include "quillon/hud/hud_frame.hpp"
#include "quillon/hud/number_font.hpp"
#include "quillon/hud/state.hpp"

#include <span>

namespace quillon::hud {

// The values of the last score frame at or before t; before the first (or without any) a
// score of 0, an accuracy of 1 and no combo.
struct ScoreValues {
    std::int64_t score = 0;
    double accuracy = 1.0;
    std::int64_t combo = 0;
};
ScoreValues score_at(std::span<const ScorePoint> frames, double t, bool classic);

// A null font draws the built-in style.
void draw_score(HudFrame& f, CounterState& state, const SkinNumberFont* font, std::int64_t score, bool classic);
void draw_accuracy(HudFrame& f, CounterState& state, const SkinNumberFont* font, double accuracy);
// Draws nothing for an empty timeline; returns whether it drew.
bool draw_pp(HudFrame& f, CounterState& state, bool legacy_counters, const TimedValues& pp);
void draw_combo(HudFrame& f, CounterState& state, const SkinNumberFont* font, std::span<const ScorePoint> frames,
                std::int64_t combo);

// How full the pie is at t, which way it turns and in which colour.
struct PieLook {
    double amount = 0;
    double direction = 1;  // +1 clockwise on screen, -1 counter-clockwise
    Colour fill{1, 1, 1, 0.6f};
};
PieLook progress_pie_look(const GameModel& model, double t);
void draw_progress_pie(HudFrame& f, const CounterState& state, const GameModel& model);

} // namespace quillon::hud
