// The accuracy heatmap: which cell a hit falls into around its target, how a counted cell is
// drawn, and what the map puts in the batch.

#include "quillon/results/aim_error.hpp"
#include "quillon/tests/draw_list.hpp"
#include "quillon/tests/font_atlas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace quillon::results::aim_error_test {
namespace {

using quillon::testing::drawn_quads;

// A hit at `hit` on a target of radius 50 at (200, 200), approached from `previous`.
JudgementRecord aimed(Vec2 hit, std::optional<Vec2> previous = Vec2{100, 200}) {
    JudgementRecord r;
    r.object_position = {200, 200};
    r.click_position = hit;
    r.radius = 50;
    r.previous_position = previous;
    return r;
}

TEST(ResultsAimError, CellOfAHit) {
    struct Case {
        const char* what;
        JudgementRecord record;
        std::optional<std::pair<int, int>> cell;  // row, column
    };
    // The approach from (100, 200) runs to the right: one radius further right is an overshoot
    // 12.8 cells towards the upper right, one radius short (to the left) an undershoot. The map
    // turns with the approach: from above, an overshoot is one radius further down.
    for (const Case& c : {
             Case{"dead centre", aimed({200, 200}), std::pair{16, 16}},
             Case{"dead centre, other approach", aimed({200, 200}, Vec2{250, 90}), std::pair{16, 16}},
             Case{"one radius beyond", aimed({250, 200}), std::pair{7, 25}},
             Case{"one radius short", aimed({150, 200}), std::pair{25, 7}},
             Case{"beyond, approached from above", aimed({200, 250}, Vec2{200, 100}), std::pair{7, 25}},
             Case{"two radii out", aimed({300, 200}), std::nullopt},
             Case{"no aim", aimed({200, 200}, std::nullopt), std::nullopt},
             // A target without a radius gives NaN, which saturates to the corner cell.
             Case{"no radius", [] {
                      JudgementRecord r = aimed({200, 200});
                      r.radius = 0;
                      return r;
                  }(), std::pair{0, 0}},
         }) {
        const auto cell = aim_cell(c.record);
        ASSERT_EQ(cell.has_value(), c.cell.has_value()) << c.what;
        if (!cell) continue;
        EXPECT_EQ(cell->row, c.cell->first) << c.what;
        EXPECT_EQ(cell->column, c.cell->second) << c.what;
    }

    const std::vector<JudgementRecord> records = {aimed({200, 200}), aimed({200, 200}), aimed({250, 200}),
                                                  aimed({300, 200})};
    const AimErrorGrid grid = aim_error_grid(records);
    EXPECT_EQ(grid.at(16, 16), 2u);
    EXPECT_EQ(grid.at(7, 25), 1u);
    EXPECT_EQ(grid.peak, 2u);
}

TEST(ResultsAimError, CellLooks) {
    // A single counted hit: v = 0.82, e5 = 0.99981, opaque and slightly lighter than #66FFCC.
    const AimCellLook one = aim_cell_look(16, 16, 1, 1);
    EXPECT_FALSE(one.cross);
    const double m = (1 + std::pow(0.82 - 1, 5) - 0.95) * 0.5, k = 1 + m / 2;
    EXPECT_NEAR(one.colour.r, 0.4 * k + m, 1e-5);
    EXPECT_FLOAT_EQ(one.colour.g, 1);
    EXPECT_NEAR(one.colour.b, 0.8 * k + m, 1e-5);
    EXPECT_FLOAT_EQ(one.colour.a, 1);
    // A peak of 1 is taken as it is; a count far below the peak fades and keeps #66FFCC.
    EXPECT_EQ(aim_cell_look(16, 16, 1, 0), one);
    const AimCellLook faint = aim_cell_look(16, 16, 1, 100);
    EXPECT_NEAR(faint.colour.a, (1 + std::pow(0.028 - 1, 5)) / 0.95, 1e-5);
    EXPECT_EQ((Colour{faint.colour.r, faint.colour.g, faint.colour.b, 1}), (Colour{0.4f, 1.0f, 0.8f, 1}));
    // Past 13.2 cells from the centre a red cross, within it a dot.
    EXPECT_TRUE(aim_cell_look(16, 30, 1, 1).cross);
    EXPECT_FALSE(aim_cell_look(16, 29, 1, 1).cross);
    EXPECT_FALSE(aim_cell_look(7, 25, 1, 1).cross);
    EXPECT_EQ(aim_cell_look(3, 3, 5, 5).colour, (Colour{1.0f, 0.4f, 0.4f, 0.8f}));
}

TEST(ResultsAimError, DrawnMap) {
    DrawBatch batch;
    const PanelCanvas canvas{quillon::testing::font_atlas(), batch, 1};
    // No aimed records: only the frame, a disc, a ring and four lines.
    EXPECT_EQ(draw_aim_error(canvas, {100, 100}, 66, std::vector{aimed({0, 0}, std::nullopt)}, false), 0u);
    EXPECT_EQ(drawn_quads(batch).size(), 6u);
    // With labels the two words come on top.
    batch.clear();
    draw_aim_error(canvas, {100, 100}, 66, {}, true);
    EXPECT_GT(drawn_quads(batch).size(), 6u + 18u);

    // A hit 1.1 radii beyond (14.08 cells out) is counted but crossed: two lines; the centre
    // hit a dot of half a cell's radius at the middle cell. Cells go row by row from the top, so
    // the cross, high on the right, comes first.
    batch.clear();
    const std::vector<JudgementRecord> records = {aimed({200, 200}), aimed({255, 200})};
    EXPECT_EQ(draw_aim_error(canvas, {100, 100}, 66, records, false), 2u);
    const auto quads = drawn_quads(batch);
    ASSERT_EQ(quads.size(), 6u + 1 + 2);
    EXPECT_EQ(quads[6].mode, ShapeMode::Capsule);
    EXPECT_EQ(quads[7].top, (Colour{1.0f, 0.4f, 0.4f, 0.8f}));
    EXPECT_GT(quads[7].centre.x, 100);
    EXPECT_LT(quads[7].centre.y, 100);
    EXPECT_EQ(quads[8].mode, ShapeMode::Disc);
    EXPECT_EQ(quads[8].centre, (Point{100, 100}));
    EXPECT_FLOAT_EQ(quads[8].p1, 1);
}

} // namespace
} // namespace quillon::results::aim_error_test
