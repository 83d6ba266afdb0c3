#pragma once
// The four panels of the results panel's right column. The column lays them out; each panel
// draws its box and its inside in the rectangle it is given.

#include "quillon/game/game_model.hpp"
#include "quillon/results/panel_draw.hpp"

namespace quillon::results {

// A panel's box: left x, top y, width, and the height of its content (the box is taller by its
// header and footer), in layout units.
struct PanelRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float content_height = 0;
    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

void draw_performance_panel(const PanelDraw& draw, const GameModel& model, PanelRect rect);
void draw_timing_panel(const PanelDraw& draw, const GameModel& model, PanelRect rect);
void draw_heatmap_panel(const PanelDraw& draw, const GameModel& model, PanelRect rect);
void draw_difficulty_panel(const PanelDraw& draw, const GameModel& model, PanelRect rect);

} // namespace quillon::results
