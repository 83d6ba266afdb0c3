// The right column of the results: where its four boxes go, the performance rows, the timing
// histogram with its labels and texts, and the difficulty graph, each read back from the values
// it computes or the shapes it puts in the batch.

#include "quillon/results/difficulty_graph.hpp"
#include "quillon/results/performance_panel.hpp"
#include "quillon/results/right_column.hpp"
#include "quillon/results/spectrum_colour.hpp"
#include "quillon/results/timing_distribution.hpp"
#include "quillon/tests/draw_list.hpp"
#include "quillon/tests/font_atlas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon::results::graphs_test {
namespace {

using pellory::HitResult;
using quillon::testing::drawn_quads;
using quillon::testing::DrawnQuad;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

JudgementRecord timed(double offset, HitResult result = HitResult::Great) {
    JudgementRecord r;
    r.offset = offset;
    r.result = pellory::to_byte(result);
    return r;
}

bool near_colour(Colour a, Colour b) {
    return std::fabs(a.r - b.r) < 1e-4f && std::fabs(a.g - b.g) < 1e-4f && std::fabs(a.b - b.b) < 1e-4f &&
           std::fabs(a.a - b.a) < 1e-4f;
}

TEST(ResultsSpectrum, ThresholdsBetweenAndBeyond) {
    auto mid = [](unsigned a, unsigned b, float f) {
        const Colour x = rgb(a), y = rgb(b);
        return Colour{x.r + f * (y.r - x.r), x.g + f * (y.g - x.g), x.b + f * (y.b - x.b), 1};
    };
    struct Case {
        double value;
        Colour want;
    };
    // At or below the first threshold the first colour; the repeated 0.1 threshold then blends
    // from its second entry; values are rounded to hundredths before they are placed; past
    // the last threshold, and for NaN, the last colour.
    for (const Case& c : {Case{-3, rgb(0xAAAAAA)}, Case{0.1, rgb(0xAAAAAA)}, Case{0.104, rgb(0xAAAAAA)},
                          Case{0.11, mid(0x4290FB, 0x4FC0FF, 0.01f / 1.15f)}, Case{1.625, mid(0x4FC0FF, 0x4FFFD5, 0.38f / 0.75f)},
                          Case{1.6249, mid(0x4FC0FF, 0x4FFFD5, 0.37f / 0.75f)}, Case{2.0, rgb(0x4FFFD5)},
                          Case{9.5, rgb(0x000000)}, Case{12, rgb(0x000000)}, Case{nan, rgb(0x000000)}})
        EXPECT_TRUE(near_colour(spectrum_colour(star_spectrum(), c.value), c.want)) << c.value;
    EXPECT_TRUE(near_colour(spectrum_colour(high_star_spectrum(), 8), rgb(0xF6F05C)));
    EXPECT_TRUE(near_colour(spectrum_colour(high_star_spectrum(), 11.05), mid(0xFF4E6F, 0xC645B8, 0.5f)));
    EXPECT_TRUE(near_colour(spectrum_colour(high_star_spectrum(), 20), rgb(0x6563DE)));
    // A reversed pair does not divide: it takes its first colour.
    const SpectrumStop reversed[] = {{1, rgb(0xFF0000)}, {3, rgb(0x00FF00)}, {2, rgb(0x0000FF)}};
    EXPECT_TRUE(near_colour(spectrum_colour(reversed, 4), rgb(0x0000FF)));
    EXPECT_TRUE(near_colour(spectrum_colour(reversed, 2.5), mid(0xFF0000, 0x00FF00, 0.75f)));
}

TEST(ResultsColumn, LayoutEndsAtTheSameLineWithOrWithoutTheGraph) {
    for (const bool graph : {false, true}) {
        for (const std::size_t parts : {0u, 1u, 5u}) {
            const ColumnLayout l = column_layout(1365, parts, graph);
            const float fy = parts == 5 ? 101.25f : 96.0f;
            EXPECT_EQ(l.performance, (BoxPlace{400, 59.5f, 945, fy}));
            EXPECT_FLOAT_EQ(l.timing.y, fy + 126.5f);
            EXPECT_FLOAT_EQ(l.timing.width, 468.5f);
            EXPECT_FLOAT_EQ(l.heatmap.x, 876.5f);
            EXPECT_EQ(l.timing.height, l.heatmap.height);
            const BoxPlace& last = graph ? l.difficulty : l.timing;
            // A box's body reaches 64 below its top plus content height.
            EXPECT_FLOAT_EQ(last.y + last.height + 64, 703.5f) << graph << " " << parts;
            EXPECT_EQ(l.graph, graph);
        }
    }
    // The column needs 200 units beside the left column and its margins.
    EXPECT_FALSE(has_right_column(619.9f));
    EXPECT_TRUE(has_right_column(620));
    EXPECT_FALSE(has_right_column(std::numeric_limits<float>::quiet_NaN()));
}

TEST(ResultsColumn, PanelBoxContentAndDrawnBoxes) {
    DrawBatch batch;
    const PanelCanvas canvas{quillon::testing::font_atlas(), batch, 2};
    EXPECT_EQ(panel_box(canvas, 400, 100, 300, 80, "Timing Distribution"), (ContentRect{422, 147, 256, 80}));
    const auto quads = drawn_quads(batch);
    ASSERT_GE(quads.size(), 3u);
    // Body, header band and bottom shade, in pixels at s = 2.
    EXPECT_EQ(quads[0].centre, (Point{1100, 2 * (105 + 69.5f)}));
    EXPECT_FLOAT_EQ(quads[1].centre.y, 2 * 120);
    EXPECT_FLOAT_EQ(quads[2].centre.y, 2 * (105 + 139 - 10));
    EXPECT_GT(quads.size(), 3u);  // the title

    // A model drawn on a narrow panel gets no column; a wide one four boxes, or three without
    // strains to plot.
    GameModel model;
    batch.clear();
    EXPECT_EQ(draw_right_column(canvas, model, 600).graph_panels, 0u);
    EXPECT_TRUE(batch.vertices.empty());
    EXPECT_EQ(draw_right_column(canvas, model, 1365).graph_panels, 3u);
    model.reading_curve = {{0, 1}, {100, 2}};
    EXPECT_EQ(draw_right_column(canvas, model, 1365).graph_panels, 4u);
}

TEST(ResultsPerformance, RowsPercentagesAndTotals) {
    EXPECT_FLOAT_EQ(performance_height(5), 101.25f);
    EXPECT_FLOAT_EQ(performance_height(1), 96);
    EXPECT_FLOAT_EQ(performance_height(0), 96);

    GameModel model;
    EXPECT_EQ(listed_part_count(model), 0u);  // no pp: nothing listed, totals 0
    for (const LabelledValue& part : performance_parts(model)) {
        EXPECT_EQ(part.value, 0);
        EXPECT_EQ(part.weight, 0);
    }
    PerformanceSummary pp{};
    pp[0] = 250.4;
    pp[1] = 100;   // aim
    pp[7] = 120;
    pp[3] = 50;    // accuracy, with a maximum too small to list
    pp[9] = 0.0005;
    pp[11] = -4;   // reading, a negative maximum still listed
    model.performance = pp;
    const auto parts = performance_parts(model);
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[3].label, "Flashlight Bonus");
    EXPECT_EQ(listed_part_count(model), 2u);

    struct Percent {
        double achieved, maximum;
        const char* want;
    };
    for (const Percent& c : {Percent{100, 120, "83%"}, Percent{1, 200, "1%"}, Percent{1, 400, "0%"},
                             Percent{50, 1, "999%"}, Percent{-3, 10, "0%"}, Percent{5, -4, "0%"},
                             Percent{nan, 3, "0%"}})
        EXPECT_EQ(percent_text(c.achieved, c.maximum), c.want) << c.achieved << "/" << c.maximum;
    struct Total {
        double value;
        const char* want;
    };
    for (const Total& c : {Total{250.4, "250"}, Total{250.5, "251"}, Total{-0.4, "0"}, Total{-2.6, "-3"},
                           Total{nan, "0"}, Total{1e30, "9223372036854775807"}})
        EXPECT_EQ(pp_total_text(c.value), c.want) << c.value;

    // The bars of a narrow column have no room: none is drawn inside out.
    DrawBatch batch;
    const PanelCanvas canvas{quillon::testing::font_atlas(), batch, 1};
    draw_performance(canvas, {422, 106.5f, 300, 96}, model);
    for (const DrawnQuad& q : drawn_quads(batch)) EXPECT_GE(q.width, 0) << q.centre.x;
    const auto bars = [&] {
        std::size_t n = 0;
        for (const DrawnQuad& q : drawn_quads(batch)) n += q.mode == ShapeMode::RoundedRect;
        return n;
    };
    EXPECT_EQ(bars(), 1u);  // the divider only
    batch.clear();
    draw_performance(canvas, {422, 106.5f, 901, 96}, model);
    EXPECT_EQ(bars(), 5u);  // divider, then track and fill of both listed parts
}

TEST(ResultsTiming, BinWidthAndBins) {
    struct Case {
        std::vector<double> offsets;
        std::int64_t width;
        std::vector<int> bins;  // where each offset lands, -1 when skipped
    };
    // Up to 50 ms: 1 ms bins; 51 ms: 2 ms bins, and 51 and -51 reach 76 and 24 (rounded half
    // away from zero); an infinite offset widens the bins so far that the rest fall in the
    // centre and it is skipped; a NaN offset counts in bin 0.
    for (const Case& c : {Case{{0, -50, 50, 12.4}, 1, {50, 0, 100, 62}}, Case{{51, -51, 3}, 2, {76, 24, 52}},
                          Case{{}, 1, {}}, Case{{std::numeric_limits<double>::infinity(), 7}, INT64_MAX, {-1, 50}},
                          Case{{nan, 10}, 1, {0, 60}}}) {
        std::vector<JudgementRecord> records;
        for (const double o : c.offsets) records.push_back(timed(o));
        const TimingHistogram h = timing_histogram(records);
        EXPECT_EQ(h.bin_width, c.width);
        std::uint32_t landed = 0;
        for (std::size_t k = 0; k < c.offsets.size(); ++k) {
            if (c.bins[k] < 0) continue;
            EXPECT_GE(h.bins[c.bins[k]][1], 1u) << c.offsets[k];
            ++landed;
        }
        std::uint32_t total = 0;
        for (int i = 0; i < histogram_bins; ++i) total += h.total(i);
        EXPECT_EQ(total, landed);
    }

    // Each result in its column; a record that is not a timed result is left out.
    const std::vector<JudgementRecord> mixed = {timed(0, HitResult::Perfect), timed(0, HitResult::Perfect),
                                                timed(0, HitResult::Meh), timed(1, HitResult::Ok),
                                                timed(0, HitResult::Miss), timed(0, HitResult::SmallTickHit)};
    const TimingHistogram h = timing_histogram(mixed);
    EXPECT_EQ(h.bins[50], (std::array<std::uint32_t, 5>{2, 0, 0, 0, 1}));
    EXPECT_EQ(h.bins[51], (std::array<std::uint32_t, 5>{0, 0, 0, 1, 0}));
    EXPECT_EQ(h.peak, 3u);

    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(tick_label_value(1, k), 10 * k);
        EXPECT_EQ(tick_label_value(2, k), 20 * k);
    }
}

TEST(ResultsTiming, ErrorTexts) {
    struct Case {
        std::vector<double> offsets;
        double rate;
        const char* average;
        const char* unstable;
    };
    for (const Case& c : {Case{{-3.254}, 1, "3.25 ms early", "0.00"}, Case{{0}, 1, "0.00 ms late", "0.00"},
                          Case{{-0.0}, 1, "0.00 ms late", "0.00"}, Case{{-10, 10}, 1, "0.00 ms late", "100.00"},
                          // Double time: two thirds of the rate of the raw offsets.
                          Case{{-10, 10}, 1.5, "0.00 ms late", "66.67"}, Case{{4, 8, 12}, 1, "8.00 ms late", "32.66"},
                          Case{{}, 1, "(not available)", "(not available)"}}) {
        std::vector<JudgementRecord> records;
        for (const double o : c.offsets) records.push_back(timed(o));
        const HitErrorTexts t = hit_error_texts(records, c.rate);
        EXPECT_EQ(t.average, c.average);
        EXPECT_EQ(t.unstable_rate, c.unstable);
    }
}

TEST(ResultsTiming, DrawnBars) {
    const TextureAtlas& atlas = quillon::testing::font_atlas();
    DrawBatch batch;
    const PanelCanvas canvas{atlas, batch, 1};
    const ContentRect content{0, 0, 1020, 300};  // pitch 10, plot height 239.5
    const Colour white{1, 1, 1, 1}, dot = rgb(0x808080, 0.5f);
    auto shapes = [&](ShapeMode mode) {
        std::vector<DrawnQuad> out;
        for (const DrawnQuad& q : drawn_quads(batch))
            if (q.mode == mode) out.push_back(q);
        return out;
    };

    // No records: a dot in every bin.
    draw_timing_distribution(canvas, content, {}, 1);
    const auto dots = shapes(ShapeMode::Disc);
    ASSERT_EQ(dots.size(), 101u);
    EXPECT_TRUE(near_colour(dots[0].top, dot));
    EXPECT_FLOAT_EQ(dots[0].centre.y, 239.5f - 2.395f);

    // Perfects in the centre bin are white, stacked under the Greats there; elsewhere they keep
    // their colour. Heights follow the bin total over the peak.
    batch.clear();
    const std::vector<JudgementRecord> records = {timed(0, HitResult::Perfect), timed(0, HitResult::Perfect),
                                                  timed(0, HitResult::Great), timed(-1, HitResult::Perfect)};
    draw_timing_distribution(canvas, content, records, 1);
    EXPECT_EQ(shapes(ShapeMode::Disc).size(), 99u);
    const auto bars = shapes(ShapeMode::RoundedRect);
    ASSERT_EQ(bars.size(), 3u);
    const float h = 239.5f;
    EXPECT_TRUE(near_colour(bars[0].top, rgb(0x99EEFF)));  // bin 49
    EXPECT_FLOAT_EQ(bars[0].centre.x, 5 + 10 * 49.5f);
    EXPECT_TRUE(near_colour(bars[1].top, white));  // bin 50, the Perfects, lowest
    EXPECT_NEAR(bars[1].centre.y, h - h * 2 / 3 / 2, 1e-3);
    EXPECT_TRUE(near_colour(bars[2].top, rgb(0x66CCFF)));
    EXPECT_NEAR(bars[2].centre.y, h - h * 2 / 3 - h / 3 / 2, 1e-3);
}

GameModel strain_model() {
    GameModel model;
    model.speed_curve = {{1000, 2}, {2000, nan}, {3000, 4}};
    model.reading_curve = {{500, 1}, {4000, 1}};
    return model;
}

TEST(ResultsDifficulty, TimeRangeAndPoints) {
    GameModel model = strain_model();
    EXPECT_TRUE(has_difficulty_graph(model));
    // Without aim the range starts with speed; it ends at its last point, or at the end of the
    // last object when that is later.
    auto range = difficulty_time_range(model);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->t0, 1000);
    EXPECT_EQ(range->t1, 3000);
    model.objects.resize(1);
    model.objects.back().end_time = 5000;
    EXPECT_EQ(difficulty_time_range(model)->t1, 5000);
    model.objects.back().end_time = 900;
    EXPECT_EQ(difficulty_time_range(model)->t1, 3000);

    // The NaN value is left out of the peak and the line.
    const auto points = difficulty_points(model.speed_curve, {1000, 3000}, 10, 200, 100);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (Point{10, 100 - 41.5f}));
    EXPECT_EQ(points[1], (Point{210, 100 - 83}));
    // A range that does not grow puts every point at the left edge.
    for (const TimeRange r : {TimeRange{3000, 3000}, TimeRange{3000, 1000}})
        for (const Point p : difficulty_points(model.speed_curve, r, 10, 200, 100)) EXPECT_EQ(p.x, 10);
    // All values 0: the peak floor keeps them on the bottom line without dividing by 0.
    const TimedValues flat = {{0, 0}, {1, 0}};
    for (const Point p : difficulty_points(flat, {0, 1}, 0, 10, 50)) EXPECT_NEAR(p.y, 50, 0.01);

    // A single point nowhere draws no panel.
    GameModel single;
    single.aim_curve = {{0, 1}};
    EXPECT_FALSE(has_difficulty_graph(single));

    // Misses at either end are marked, those outside are not.
    const std::vector<double> misses = {999, 1000, 2000, 3000, 3001};
    EXPECT_EQ(miss_marks(misses, {1000, 3000}, 0, 100), (std::vector<float>{0, 50, 100}));
    EXPECT_EQ(miss_marks(misses, {2000, 2000}, 0, 100), (std::vector<float>{0}));
}

TEST(ResultsDifficulty, LegendRowsAndMissMarks) {
    const TextureAtlas& atlas = quillon::testing::font_atlas();
    DrawBatch batch;
    const PanelCanvas canvas{atlas, batch, 1};
    auto legend_rows = [&] {
        std::vector<float> ys;
        for (const DrawnQuad& q : drawn_quads(batch))
            if (q.mode == ShapeMode::Capsule && q.centre.x == 14)
                ys.push_back(q.centre.y);
        return ys;
    };
    // Only reading strains: one legend row, the third.
    GameModel model;
    model.reading_curve = {{0, 1}, {10, 2}};
    draw_difficulty_graph(canvas, {0, 0, 300, 110}, model);
    EXPECT_EQ(legend_rows(), (std::vector<float>{12 + 9 + 28}));

    batch.clear();
    model = strain_model();
    model.aim_curve = {{1000, 1}, {3000, 1}};
    model.miss_times = {2000};
    draw_difficulty_graph(canvas, {0, 0, 300, 110}, model);
    EXPECT_EQ(legend_rows(), (std::vector<float>{21, 35, 49}));
    // The miss: a column of dashes every 9 units down the plot at its middle, and a red cross
    // under the base line.
    std::size_t dashes = 0, cross = 0;
    for (const DrawnQuad& q : drawn_quads(batch)) {
        if (q.centre.x != 150) continue;
        if (near_colour(q.top, rgb(0x9E9E9E, 0.75f))) ++dashes;
        if (near_colour(q.top, rgb(0xED1121)) && std::fabs(q.centre.y - 102.5f) < 1e-3) ++cross;
    }
    EXPECT_EQ(dashes, 10u);
    EXPECT_EQ(cross, 2u);
}

} // namespace
} // namespace quillon::results::graphs_test
