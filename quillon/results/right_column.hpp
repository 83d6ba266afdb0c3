#pragma once
// The right column of the results panel: where its four panels go.

#include "quillon/game/game_model.hpp"
#include "quillon/results/graph_panels.hpp"
#include "quillon/results/panel_draw.hpp"

#include <optional>

namespace quillon::results {

inline constexpr float right_column_x = 400.0f;

struct ColumnLayout {
    PanelRect performance;
    PanelRect timing;
    PanelRect heatmap;
    std::optional<PanelRect> difficulty;  // only when a strain series has two points
};

// The panels of a column `width` units wide, starting at x = 400.
ColumnLayout right_column_layout(const GameModel& model, float width);

// Whether the difficulty graph is drawn: one of the strain series has at least two points.
bool has_difficulty_graph(const GameModel& model);

void draw_right_column(const PanelDraw& draw, const GameModel& model, float width);

} // namespace quillon::results
