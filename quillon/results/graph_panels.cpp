#include "quillon/results/graph_panels.hpp"

// The graphs are not drawn yet: the column already calls each panel in its place.
namespace quillon::results {

void draw_performance_panel(const PanelDraw&, const GameModel&, PanelRect) {}
void draw_timing_panel(const PanelDraw&, const GameModel&, PanelRect) {}
void draw_heatmap_panel(const PanelDraw&, const GameModel&, PanelRect) {}
void draw_difficulty_panel(const PanelDraw&, const GameModel&, PanelRect) {}

} // namespace quillon::results
