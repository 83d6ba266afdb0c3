/*
 * Computes the places of the boxes first, then draws each box followed by its content inside the
 * rectangle that the box returns. The number of listed parts sets the height of the top box, and
 * the middle row takes what is left above the optional graph. A panel without room draws nothing
 * and returns zero counts.
 */
#include "quillon/results/right_column.hpp"

#include "quillon/game/judgement_queries.hpp"
#include "quillon/results/aim_error.hpp"
#include "quillon/results/difficulty_graph.hpp"
#include "quillon/results/performance_panel.hpp"
#include "quillon/results/timing_distribution.hpp"

#include <algorithm>

namespace quillon::results {

ColumnLayout column_layout(float panel_width, std::size_t listed_parts, bool graph) {
    const float x = 400, width = panel_width - 420;
    const float fy = performance_height(listed_parts);
    const float g_h = graph ? 110.0f : 0.0f, g_pad = graph ? 67.0f : 0.0f;
    // Each box is 59 taller than its content and rows are 8 apart. With fy at 96 and a graph, tk
    // is 639 - 96 - 110 - 118 - 67 - 8 = 240. The floor of 200 takes over once fy passes 136 with
    // a graph.
    const float tk = std::max(639 - fy - g_h - 118 - g_pad - 8, 200.0f);
    const float y2 = fy + 59.5f + 59 + 8;
    const float pw = (width - 8) / 2;
    ColumnLayout l;
    l.performance = {x, 59.5f, width, fy};
    l.timing = {x, y2, pw, tk};
    l.heatmap = {x + pw + 8, y2, pw, tk};
    l.graph = graph;
    if (graph) l.difficulty = {x, y2 + tk + 59 + 8, width, g_h};
    return l;
}

bool has_right_column(float panel_width) { return panel_width - 400 - 20 >= 200; }

ColumnCounts draw_right_column(const PanelCanvas& canvas, const GameModel& model, float panel_width) {
    ColumnCounts counts;
    if (!has_right_column(panel_width)) return counts;
    const ColumnLayout l = column_layout(panel_width, listed_part_count(model), has_difficulty_graph(model));
    auto box = [&](const BoxPlace& b, std::string_view title) {
        ++counts.graph_panels;
        return panel_box(canvas, b.x, b.y, b.width, b.height, title);
    };

    // The box is an argument, so it is drawn before the content that goes on top of it.
    draw_performance(canvas, box(l.performance, "Performance Breakdown"), model);

    const ContentRect timing = box(l.timing, "Timing Distribution");
    const auto timed = timed_judgements(model.judgement_records);
    draw_timing_distribution(canvas, timing, timed, model.clock_rate);

    const ContentRect heat = box(l.heatmap, "Accuracy Heatmap");
    // std::min keeps its first argument when either is NaN, as the size rule wants.
    const float side = std::min(heat.height - 41, heat.width);
    counts.heatmap_cells = draw_aim_error(canvas, {heat.x + heat.width / 2, heat.y + heat.height / 2}, side,
                                          model.judgement_records, true);

    if (l.graph) draw_difficulty_graph(canvas, box(l.difficulty, "Difficulty Graph"), model);
    return counts;
}

} // namespace quillon::results
