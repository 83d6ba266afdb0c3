#pragma once
// The right column of the results panel: the performance breakdown on top, the timing
// distribution and the accuracy heatmap side by side, and the difficulty graph at the bottom
// when the map has strains to plot. The column always ends at 703.5 units.

#include "quillon/game/game_model.hpp"
#include "quillon/results/panel_box.hpp"

#include <cstdint>

namespace quillon::results {

// Where the four boxes go (top-left corners and sizes as `panel_box` takes them), layout units.
struct BoxPlace {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const BoxPlace&, const BoxPlace&) = default;
};
struct ColumnLayout {
    BoxPlace performance;
    BoxPlace timing;
    BoxPlace heatmap;
    bool graph = false;
    BoxPlace difficulty;  // only with the graph
};
ColumnLayout column_layout(float panel_width, std::size_t listed_parts, bool graph);

// Whether a panel this wide (layout units) has room for the column.
bool has_right_column(float panel_width);

struct ColumnCounts {
    std::uint32_t graph_panels = 0;
    std::uint32_t heatmap_cells = 0;
};

// Draws the column of a panel `panel_width` units wide; nothing when it is too narrow.
ColumnCounts draw_right_column(const PanelCanvas& canvas, const GameModel& model, float panel_width);

} // namespace quillon::results
