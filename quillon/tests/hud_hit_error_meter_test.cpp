// The HUD's hit-error meter and live aim graph: the running mean, which ticks show and where,
// what the window bars switch takes away, and that the renderer's switches draw nothing.

#include "quillon/hud/hit_error_meter.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/draw_list.hpp"
#include "quillon/tests/font_atlas.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillon::hud::hit_error_meter_test {
namespace {

using pellory::HitResult;
using quillon::testing::drawn_quads;
using quillon::testing::DrawnQuad;

HitErrorPoint hit(double time, double error, HitResult result = HitResult::Great) {
    return {time, error, 12.5, 0, pellory::to_byte(result)};
}

GameModel meter_model(std::vector<HitErrorPoint> records) {
    GameModel model;
    model.hit_errors = std::move(records);
    model.great_window = 20;
    model.ok_window = 60;
    model.meh_window = 100;
    return model;
}

struct Drawn {
    std::uint32_t ticks = 0;
    std::vector<DrawnQuad> quads;
    std::vector<DrawnQuad> ticks_drawn;  // the additive vertical lines
};

// The meter of a fresh state at t, 1024 × 768 (s = 1).
Drawn meter_at(const GameModel& model, double t, bool bars = true) {
    DrawBatch batch;
    MeterState state;
    HudFrame f{quillon::testing::font_atlas(), batch, 1024, 768, 1, t};
    Drawn d;
    d.ticks = draw_hit_error_meter(f, state, model, bars);
    batch.end_segment();
    d.quads = drawn_quads(batch);
    for (const DrawSegment& seg : batch.segments) {
        if (!seg.additive) continue;
        for (std::uint32_t i = seg.first_index; i < seg.first_index + seg.index_count; i += 6)
            d.ticks_drawn.push_back(d.quads[batch.indices[i] / 4]);
    }
    return d;
}

TEST(HudHitErrorMeter, MeanAndMarker) {
    const GameModel model = meter_model({hit(1000, 10), hit(2000, 20), hit(2000, -5)});
    MeterState state;
    EXPECT_EQ(update_meter(state, model.hit_errors, 999), 0u);
    EXPECT_FALSE(state.first_time);
    EXPECT_EQ(update_meter(state, model.hit_errors, 1500), 1u);
    EXPECT_EQ(state.first_time, 1000);
    EXPECT_DOUBLE_EQ(state.mean, 1);
    EXPECT_DOUBLE_EQ(marker_mean(state, 1000), 0);
    EXPECT_DOUBLE_EQ(marker_mean(state, 1800), 1);
    // Two records at once: both pull the mean; the tween restarts at the newest from where the
    // marker stood then.
    EXPECT_EQ(update_meter(state, model.hit_errors, 2100), 3u);
    EXPECT_DOUBLE_EQ(state.mean, 0.9 * 2.9 - 0.5);
    ASSERT_TRUE(state.marker);
    EXPECT_EQ(state.marker->start_time, 2000);
    EXPECT_DOUBLE_EQ(state.marker->from, 1);
    EXPECT_DOUBLE_EQ(marker_mean(state, 2800), 0.9 * 2.9 - 0.5);
    EXPECT_EQ(state.first_time, 1000);
    // Nothing new: nothing moves.
    EXPECT_EQ(update_meter(state, model.hit_errors, 2500), 3u);
    EXPECT_EQ(state.marker->start_time, 2000);
}

TEST(HudHitErrorMeter, TickLooks) {
    struct Case {
        double d;      // ms since the record
        double error;  // ms
        bool shown;
        double place;
    };
    // Growing for 100 ms, fading over 5000; past the meh window the tick sits at the end.
    for (const Case& c : {Case{0, 10, false, 0}, Case{50, 10, true, 0.1}, Case{100, -100, true, -1},
                          Case{3000, 500, true, 1}, Case{3000, -500, true, -1}, Case{5090, 0, false, 0},
                          Case{5200, 0, false, 0}, Case{-1, 0, false, 0}}) {
        const auto look = tick_look(hit(1000, c.error), 1000 + c.d, 100);
        ASSERT_EQ(look.has_value(), c.shown) << c.d;
        if (look) {
            EXPECT_DOUBLE_EQ(look->place, c.place) << c.d;
        }
    }
    EXPECT_NEAR(tick_look(hit(0, 0), 100, 100)->alpha, 0.6, 1e-12);
    EXPECT_NEAR(tick_look(hit(0, 0), 2600, 100)->alpha, 0.3, 1e-12);
    EXPECT_EQ(tick_colour(pellory::to_byte(HitResult::Meh)), (Colour{1.0f, 0.8f, 0.1333333f, 1}));
    EXPECT_EQ(tick_colour(pellory::to_byte(HitResult::IgnoreMiss)), (Colour{1, 0, 0, 1}));
    EXPECT_EQ(tick_colour(pellory::to_byte(HitResult::SmallBonus)), (Colour{0.6f, 0.9333333f, 1.0f, 1}));
    EXPECT_EQ(tick_colour(200), (Colour{0.6f, 0.9333333f, 1.0f, 1}));
}

TEST(HudHitErrorMeter, OnlyTheNewestFiftyRecentTicks) {
    // 60 records 10 ms apart: only the newest 50 are looked at.
    std::vector<HitErrorPoint> many;
    for (int i = 0; i < 60; ++i) many.push_back(hit(1000 + 10 * i, i < 10 ? 90 : 0));
    const Drawn d = meter_at(meter_model(many), 2000);
    EXPECT_EQ(d.ticks, 50u);
    ASSERT_EQ(d.ticks_drawn.size(), 50u);
    for (const DrawnQuad& q : d.ticks_drawn) EXPECT_FLOAT_EQ(q.centre.x, 512);

    // A record older than its life is not drawn; one past the meh window sits at the end.
    const Drawn old = meter_at(meter_model({hit(1000, 0), hit(5000, 400), hit(5500, -400)}), 6300);
    EXPECT_EQ(old.ticks, 2u);
    ASSERT_EQ(old.ticks_drawn.size(), 2u);
    EXPECT_FLOAT_EQ(old.ticks_drawn[0].centre.x, 512 + 230);
    EXPECT_FLOAT_EQ(old.ticks_drawn[1].centre.x, 512 - 230);

    // Before the first record nothing at all.
    const Drawn before = meter_at(meter_model({hit(1000, 0)}), 999);
    EXPECT_EQ(before.ticks, 0u);
    EXPECT_TRUE(before.quads.empty());
}

TEST(HudHitErrorMeter, BarsSwitchKeepsTicksDotsMarkerAndTexts) {
    const GameModel model = meter_model({hit(1000, 0), hit(2000, 30)});
    const Drawn on = meter_at(model, 2050, true), off = meter_at(model, 2050, false);
    auto count = [](const Drawn& d, ShapeMode mode) {
        std::size_t n = 0;
        for (const DrawnQuad& q : d.quads) n += q.mode == mode;
        return n;
    };
    // Three window lines and the fading meh quad on each side.
    EXPECT_EQ(count(on, ShapeMode::Capsule), count(off, ShapeMode::Capsule) + 6);
    EXPECT_EQ(count(on, ShapeMode::Flat), count(off, ShapeMode::Flat) + 2);
    EXPECT_EQ(off.ticks, 2u);
    EXPECT_EQ(count(off, ShapeMode::Disc), 2u);       // the centre dot and its inner dot
    EXPECT_EQ(count(off, ShapeMode::Capsule), 2u + 2);  // two ticks, the marker's two strokes
    EXPECT_GT(count(off, ShapeMode::Texture), 8u);    // "EARLY", "LATE", "UR 13"
    EXPECT_EQ(count(on, ShapeMode::Texture), count(off, ShapeMode::Texture));
}

TEST(HudAimGraph, TopAndRecordsSoFar) {
    CounterState counters;
    counters.score_height = 20;
    counters.accuracy_height = 30;
    EXPECT_EQ(aim_graph_top(counters, false, false), 50);
    EXPECT_EQ(aim_graph_top(counters, true, false), 59);
    EXPECT_EQ(aim_graph_top(counters, true, true), 93);

    GameModel model;
    JudgementRecord centre;
    centre.time = 1000;
    centre.object_position = {100, 100};
    centre.click_position = {100, 100};
    centre.radius = 30;
    centre.previous_position = Vec2{0, 100};
    JudgementRecord off = centre;
    off.time = 3000;
    off.click_position = {120, 100};
    model.judgement_records = {centre, off};
    DrawBatch batch;
    HudFrame f{quillon::testing::font_atlas(), batch, 1024, 768, 1, 500};
    EXPECT_EQ(draw_aim_graph(f, model, 50), 0u);
    EXPECT_TRUE(batch.vertices.empty());
    f.t = 2000;
    EXPECT_EQ(draw_aim_graph(f, model, 50), 1u);
    // The 150-unit map 20 in from the right edge and 12 below the top.
    const auto quads = drawn_quads(batch);
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads[0].centre, (Point{1024 - 95, 137}));
    batch.clear();
    f.t = 3000;
    EXPECT_EQ(draw_aim_graph(f, model, 50), 2u);
}

TEST(HudHitErrorMeter, RendererSwitchesDrawNothing) {
    GameModel model = meter_model({hit(100, 5), hit(200, -5)});
    JudgementRecord r;
    r.time = 100;
    r.radius = 30;
    r.previous_position = Vec2{0, 0};
    model.judgement_records = {r};
    Snapshot snap;
    model.snapshots = {snap};
    const skin::Skin skin;
    auto frame = [&](const GameModel& m, bool meter, bool aim) {
        scene::Scene scene(m, 1024, 768);
        scene.cursor_enabled = false;
        scene.hud.switches.hit_error_meter = meter;
        scene.hud.switches.aim_graph = aim;
        DrawBatch batch;
        Snapshot s;
        s.time = 1000;
        scene.draw(m, {quillon::testing::font_atlas(), skin}, s, batch);
        return std::pair{batch.vertices.size(), scene.counts};
    };
    GameModel bare = model;
    bare.hit_errors.clear();
    bare.judgement_records.clear();
    const auto [with_records, counts] = frame(model, false, false);
    EXPECT_EQ(with_records, frame(bare, false, false).first);
    EXPECT_EQ(counts.meter_ticks, 0u);
    EXPECT_EQ(counts.heatmap_cells, 0u);
    // Switched on, both show and are counted.
    const auto [shown, on] = frame(model, true, true);
    EXPECT_GT(shown, with_records);
    EXPECT_EQ(on.meter_ticks, 2u);
    EXPECT_EQ(on.heatmap_cells, 1u);
}

} // namespace
} // namespace quillon::hud::hit_error_meter_test
