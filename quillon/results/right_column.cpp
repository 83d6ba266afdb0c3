#include "quillon/results/right_column.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::results {

namespace {

// The parts of the performance points the breakdown lists: those whose maximum is not zero.
std::size_t listed_parts(const GameModel& model) {
    if (!model.performance) return 0;
    std::size_t n = 0;
    for (std::size_t k = 1; k <= 5; ++k)
        if (std::abs((*model.performance)[6 + k]) > 0.001) ++n;
    return n;
}

} // namespace

bool has_difficulty_graph(const GameModel& model) {
    return model.aim_curve.size() >= 2 || model.speed_curve.size() >= 2 || model.reading_curve.size() >= 2;
}

ColumnLayout right_column_layout(const GameModel& model, float width) {
    const float fy = std::max(20.25f * static_cast<float>(listed_parts(model)), 96.0f);
    const bool graph = has_difficulty_graph(model);
    const float g_h = graph ? 110.0f : 0.0f;
    const float g_pad = graph ? 67.0f : 0.0f;
    const float tk = std::max(639.0f - fy - g_h - 118.0f - g_pad - 8.0f, 200.0f);
    const float y2 = fy + 59.5f + 59.0f + 8.0f;
    const float pw = (width - 8.0f) / 2.0f;
    ColumnLayout out;
    out.performance = {right_column_x, 59.5f, width, fy};
    out.timing = {right_column_x, y2, pw, tk};
    out.heatmap = {right_column_x + pw + 8.0f, y2, pw, tk};
    if (graph) out.difficulty = PanelRect{right_column_x, y2 + tk + 59.0f + 8.0f, width, g_h};
    return out;
}

void draw_right_column(const PanelDraw& draw, const GameModel& model, float width) {
    const ColumnLayout layout = right_column_layout(model, width);
    draw_performance_panel(draw, model, layout.performance);
    draw_timing_panel(draw, model, layout.timing);
    draw_heatmap_panel(draw, model, layout.heatmap);
    if (layout.difficulty) draw_difficulty_panel(draw, model, *layout.difficulty);
}

} // namespace quillon::results
