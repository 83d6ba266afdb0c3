// The gameplay scene's placement, settings, frame entry, break lighten and background layers.

#include "quillon/scene/break_lighten.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/results_schedule.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/game_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace quillon::scene::scene_test {
namespace {

using quillon::testing::at;
using tarnwick::BreakPeriod;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Two circles with a 3 s break between them; letterboxed when asked.
GameModel break_model(bool letterbox = true, tarnwick::Mods mods = 0) {
    const std::string general = letterbox ? "LetterboxInBreaks: 1\n" : "";
    std::string text = quillon::testing::map_text("256,192,1000,1,0\n256,192,6000,1,0", "",
                                         "[Events]\n2,2000,5000\n");
    if (letterbox) text.replace(text.find("Mode: 0\n"), 8, "Mode: 0\n" + general);
    auto model = GameModel::build(text, mods, false, false);
    EXPECT_TRUE(model) << (model ? "" : model.error().message());
    return model ? std::move(*model) : GameModel{};
}

// An atlas that holds the three full-target regions the background layers draw.
TextureAtlas layer_atlas() {
    TextureAtlas atlas;
    atlas.width = atlas.height = 64;
    atlas.pixels.resize(64 * 64 * 4);
    atlas.regions[AtlasKey::of(AtlasKeyKind::Background)] = {0, 0, 32, 32};
    atlas.regions[AtlasKey::of(AtlasKeyKind::Storyboard)] = {32, 0, 64, 32};
    atlas.regions[AtlasKey::of(AtlasKeyKind::StoryboardForeground)] = {0, 32, 32, 64};
    return atlas;
}

TEST(ScenePlacement, FromTargetSize) {
    struct Case {
        std::uint32_t w, h;
        float s, cx, cy;
    };
    for (const Case& c : {Case{1024, 768, 1.0f, 512.0f, 396.8f}, Case{1920, 1080, 1.40625f, 960.0f, 558.0f},
                          Case{1280, 720, 0.9375f, 640.0f, 372.0f}, Case{0, 720, 0.0f, 0.0f, 360.0f},
                          Case{1280, 0, 0.0f, 640.0f, 0.0f}, Case{1, 1, 1.0f / 1024, 0.5f, 0.5f + 12.8f / 1024}}) {
        const Placement p = place_playfield(c.w, c.h);
        EXPECT_FLOAT_EQ(p.scale, c.s) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.osu_scale, 1.6f * c.s) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.centre.x, c.cx) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.centre.y, c.cy) << c.w << "x" << c.h;
    }
    const Placement p = place_playfield(1024, 768);
    EXPECT_FLOAT_EQ(p.to_target({0, 0}).x, 512.0f - 256.0f * 1.6f);
    EXPECT_FLOAT_EQ(p.to_target({512, 384}).y, 396.8f + 192.0f * 1.6f);
}

TEST(SceneFade, ProgressRules) {
    EXPECT_DOUBLE_EQ(fade_progress(50, 0, 100), 0.5);
    EXPECT_DOUBLE_EQ(fade_progress(-5, 0, 100), 0.0);
    EXPECT_DOUBLE_EQ(fade_progress(500, 0, 100), 1.0);
    // A zero or negative length steps at start + length.
    EXPECT_DOUBLE_EQ(fade_progress(9.99, 10, 0), 0.0);
    EXPECT_DOUBLE_EQ(fade_progress(10, 10, 0), 1.0);
    EXPECT_DOUBLE_EQ(fade_progress(4.9, 10, -5), 0.0);
    EXPECT_DOUBLE_EQ(fade_progress(5, 10, -5), 1.0);
    for (auto [t, s, l] : {std::tuple{nan, 0.0, 100.0}, {0.0, nan, 100.0}, {0.0, 0.0, nan}, {inf, inf, 100.0}})
        EXPECT_EQ(fade_progress(t, s, l), 0.0) << t << " " << s << " " << l;
}

TEST(SceneSettings, DefaultsAndClamps) {
    const GameModel model = break_model();
    Scene scene(model, 1280, 720);
    EXPECT_TRUE(scene.hud_enabled && scene.pp_enabled && scene.hit_animations && scene.break_lighten);
    EXPECT_TRUE(scene.cursor_enabled && scene.snaking_in && scene.snaking_out && scene.cursor_trail);
    EXPECT_TRUE(scene.follow_points);
    EXPECT_FALSE(scene.cursor_ripples || scene.gameplay_hidden || scene.hidden);
    EXPECT_TRUE(scene.letterbox_in_breaks);
    EXPECT_FLOAT_EQ(scene.cursor_size, 1.0f);
    EXPECT_FALSE(scene.skin_cache);
    EXPECT_FALSE(scene.results_at);
    EXPECT_EQ(scene.slider_anims.size(), 2u);
    EXPECT_TRUE(scene.hud.switches.hit_error_meter);
    EXPECT_FALSE(scene.hud.switches.aim_graph);

    for (auto [given, stored] : {std::pair{5.0f, 2.0f}, {0.0f, 0.1f}, {-1.0f, 0.1f}, {1.5f, 1.5f}}) {
        scene.set_cursor_size(given);
        EXPECT_FLOAT_EQ(scene.cursor_size, stored) << given;
    }
    scene.set_cursor_size(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(scene.cursor_size, 1.5f);

    // Opacity only with a loaded background.
    scene.set_bg_opacity(0.5f);
    EXPECT_FALSE(scene.background_opacity);
    scene.background_loaded = true;
    scene.background_opacity = 0.7f;
    scene.set_bg_opacity(3.0f);
    EXPECT_EQ(scene.background_opacity, 1.0f);
    scene.set_bg_opacity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(scene.background_opacity, 1.0f);
}

TEST(SceneSettings, HiddenFollowsTheMod) {
    const GameModel plain = break_model(true, 0);
    Scene a(plain, 1280, 720);
    a.set_hidden(true);
    EXPECT_TRUE(a.hidden);
    a.set_hidden(false);
    EXPECT_FALSE(a.hidden);

    const GameModel with_hidden = break_model(true, tarnwick::mod::hidden);
    Scene b(with_hidden, 1280, 720);
    EXPECT_TRUE(b.hidden);
    b.set_hidden(false);
    EXPECT_TRUE(b.hidden);
}

TEST(SceneFrame, Delta) {
    struct Case {
        double last, t, want;
    };
    for (const Case& c : {Case{-inf, 500, 16.666666666666668}, Case{1000, 900, 16.666666666666668},
                          Case{1000, 1000, 16.666666666666668}, Case{1000, 1010, 10},
                          Case{1000, 1000.0001, 0.001}})
        EXPECT_DOUBLE_EQ(frame_delta(c.last, c.t), c.want) << c.last << " -> " << c.t;
}

TEST(SceneFrame, DeltaAndFrameClock) {
    const GameModel model = break_model();
    const TextureAtlas atlas = layer_atlas();
    const skin::Skin skin;
    Scene scene(model, 1280, 720);
    DrawBatch batch;
    const FrameInputs inputs{atlas, skin};

    EXPECT_EQ(scene.last_frame_time, -inf);
    scene.draw(model, inputs, at(1000), batch);
    EXPECT_EQ(scene.last_frame_time, 1000);
    scene.draw(model, inputs, at(900), batch);  // backwards
    EXPECT_EQ(scene.last_frame_time, 900);

    // With the gameplay hidden, and at a time that is not finite, the frame clock stays.
    scene.gameplay_hidden = true;
    scene.draw(model, inputs, at(2000), batch);
    EXPECT_EQ(scene.last_frame_time, 900);
    scene.gameplay_hidden = false;
    for (double t : {nan, inf, -inf}) {
        scene.draw(model, inputs, at(t), batch);
        EXPECT_EQ(scene.last_frame_time, 900) << t;
    }
}

TEST(SceneFrame, ResultsPhase) {
    const GameModel model = break_model();
    const TextureAtlas atlas = layer_atlas();
    const skin::Skin skin;
    Scene scene(model, 64, 48);
    DrawBatch batch;
    batch.alpha = 0.8f;
    const FrameInputs inputs{atlas, skin};
    scene.draw(model, inputs, at(1000), batch);
    EXPECT_FLOAT_EQ(scene.gameplay_alpha, 1.0f);
    EXPECT_FLOAT_EQ(scene.results_alpha, 0.0f);

    // The play fades out over its frames, then is back at 1 under the panel as it fades in.
    struct Case {
        std::uint32_t fade_out, fade_in;
        std::vector<std::array<float, 2>> want;
    };
    for (const Case& c : {Case{2, 4, {{1, 0}, {0.5f, 0}, {1, 0}, {1, 0.25f}, {1, 0.5f}, {1, 0.75f}, {1, 1}, {1, 1}}},
                          Case{0, 2, {{1, 0}, {1, 0.5f}, {1, 1}}}, Case{3, 0, {{1, 0}, {2.0f / 3, 0}, {1.0f / 3, 0}, {1, 1}}}}) {
        scene.arm_results(5000, c.fade_out, c.fade_in);
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            scene.draw(model, inputs, at(6000), batch);
            EXPECT_FLOAT_EQ(scene.gameplay_alpha, c.want[i][0]) << c.fade_out << "/" << c.fade_in << " frame " << i;
            EXPECT_FLOAT_EQ(scene.results_alpha, c.want[i][1]) << c.fade_out << "/" << c.fade_in << " frame " << i;
            EXPECT_FLOAT_EQ(batch.alpha, 0.8f);
        }
    }
    // A jump back before the start returns to the play and starts the count again.
    scene.draw(model, inputs, at(4000), batch);
    EXPECT_EQ(scene.results_frame, 0u);
    EXPECT_FLOAT_EQ(scene.gameplay_alpha, 1.0f);
    EXPECT_FLOAT_EQ(scene.results_alpha, 0.0f);
    scene.draw(model, inputs, at(6000), batch);
    EXPECT_FLOAT_EQ(scene.gameplay_alpha, 1.0f);
    EXPECT_FLOAT_EQ(scene.results_alpha, 0.0f);
    scene.results_at = nan;
    scene.draw(model, inputs, at(6000), batch);
    EXPECT_EQ(scene.results_frame, 0u);
}

TEST(SceneFrame, ResultsScheduleFollowsTheLastObjectEnd) {
    const GameModel model = break_model();
    const auto schedule = results_schedule(model);
    ASSERT_TRUE(schedule);
    EXPECT_DOUBLE_EQ(schedule->at, 6500.0);
    EXPECT_EQ(schedule->fade_out_frames, 30u);
    EXPECT_EQ(schedule->fade_in_frames, 30u);

    // The largest end, not the last object's: a long slider can outlast the objects after it.
    GameModel reordered = model;
    reordered.objects[0].end_time = 9000.0;
    reordered.objects[1].end_time = nan;
    EXPECT_DOUBLE_EQ(results_schedule(reordered)->at, 9500.0);
    EXPECT_FALSE(results_schedule(GameModel{}));
}

TEST(SceneModel, DisplayModsFromAllBits) {
    GameModel plain = break_model(false, 0);
    EXPECT_EQ(plain.display_mods, DisplayMods{});
    EXPECT_FALSE(plain.played_at);
    // Sudden Death, Flashlight and Perfect are not honoured by the play, but are shown.
    const GameModel model = break_model(false, 1u | 8u | 32u | 64u | 512u | 1024u | 4096u | 16384u | (1u << 29));
    const DisplayMods d = model.display_mods;
    EXPECT_TRUE(d.no_fail && d.hidden && d.sudden_death && d.double_time && d.nightcore && d.flashlight &&
                d.spun_out && d.perfect && d.score_v2);
    EXPECT_FALSE(d.easy || d.hard_rock || d.half_time || d.touch_device || d.classic);
    const DisplayMods rest = display_mods(2u | 4u | 16u | 256u);
    EXPECT_TRUE(rest.easy && rest.touch_device && rest.hard_rock && rest.half_time);
    EXPECT_FALSE(rest.hidden || rest.no_fail);
}

TEST(SceneFrame, ForeignModelDrawsNoObjects) {
    const GameModel model = break_model();
    GameModel empty;
    Scene scene(empty, 1280, 720);
    const TextureAtlas atlas = layer_atlas();
    const skin::Skin skin;
    DrawBatch batch;
    scene.draw(model, {atlas, skin}, at(1000), batch);
    EXPECT_EQ(scene.last_frame_time, 1000);
}

TEST(BreakLighten, Curve) {
    const std::vector<BreakPeriod> none;
    const double first = 5000, last = 20000;
    struct Case {
        std::vector<BreakPeriod> breaks;
        double t;
        float want;
    };
    const std::vector<BreakPeriod> one = {{8000, 11000}};
    const std::vector<Case> cases = {
        {none, first - 2001, 0.3f},          // lit before the map
        {none, first - 2000, 0.3f},          // dimming starts
        {none, first - 1200, 0.0f},          // dim 800 ms later
        {none, last, 0.0f},                  // lightening starts at the end
        {none, last + 400, 0.290625f},
        {none, last + 5000, 0.3f},
        {one, 8000, 0.0f},                   // a break's start
        {one, 8400, 0.290625f},
        {one, 10675, 0.3f},                  // end - 325: dimming starts
        {one, 11475, 0.0f},
        {{{8000, 8649}}, 8200, 0.0f},        // 649 ms leaves no point
        {{{8000, 8650}}, 8200, 0.22880859f}, // 650 counts: 0.3 (1 - 0.75^5)
        {none, nan, 0.0f},
        {none, -inf, 0.0f},
        {none, inf, 0.3f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(break_lighten_curve(c.breaks, true, first, last, c.t), c.want) << c.t;
    // Without objects only the breaks count.
    EXPECT_FLOAT_EQ(break_lighten_curve(none, false, first, last, 3500), 0.3f);
    EXPECT_FLOAT_EQ(break_lighten_curve(one, false, nan, nan, 11475), 0.0f);
}

TEST(BreakLighten, LetterboxAlpha) {
    const std::vector<BreakPeriod> breaks = {{1000, 3000}, {5000, 5649}};
    struct Case {
        double t, want;
    };
    for (const Case& c : {Case{999, 0}, {1000, 0}, {1162.5, 0.5}, {1325, 1}, {2675, 1}, {2837.5, 0.5}, {3000, 0},
                          {3001, 0}, {5300, 0}, {nan, 0}})
        EXPECT_DOUBLE_EQ(letterbox_alpha(breaks, c.t), c.want) << c.t;
}

TEST(BreakLighten, Brightness) {
    const GameModel model = break_model();
    EXPECT_FLOAT_EQ(background_brightness(0.9f, true, model, 3500), 1.0f);  // capped in a long break
    EXPECT_FLOAT_EQ(background_brightness(0.7f, true, model, 3500), 1.0f);
    EXPECT_FLOAT_EQ(background_brightness(0.5f, true, model, 1500), 0.5f);
    EXPECT_FLOAT_EQ(background_brightness(0.9f, false, model, 3500), 0.9f);
    EXPECT_FLOAT_EQ(background_brightness(1.5f, false, model, 3500), 1.0f);
    EXPECT_FLOAT_EQ(background_brightness(0.5f, true, model, nan), 0.5f);
}

// The first vertex colour of each quad the background layers drew, in order.
std::vector<std::array<float, 4>> quad_colours(const DrawBatch& batch) {
    std::vector<std::array<float, 4>> out;
    for (std::size_t i = 0; i < batch.vertices.size(); i += 4) out.push_back(batch.vertices[i].color);
    return out;
}

TEST(BackgroundLayers, WhatEachFrameDraws) {
    const GameModel model = break_model();
    const TextureAtlas atlas = layer_atlas();
    const skin::Skin skin;
    DrawBatch batch;
    const FrameInputs inputs{atlas, skin};

    Scene scene(model, 1280, 720);
    scene.hud_enabled = false;  // only the layers under the playfield: the HUD has its own tests
    scene.cursor_enabled = false;  // and so have the cursor and the follow points
    scene.follow_points = false;
    scene.draw(model, inputs, at(3500), batch);
    EXPECT_EQ(scene.counts, (FrameCounts{0, 0, 0, 2}));  // no background, no storyboard: the bars

    scene.background_loaded = true;
    scene.background_opacity = 0.0f;
    scene.break_lighten = false;
    batch.clear();
    // Outside breaks, once the first circle has faded after its hit: a black sprite alone.
    scene.draw(model, inputs, at(1800), batch);
    EXPECT_EQ(scene.counts, (FrameCounts{1, 0, 0, 0}));
    ASSERT_EQ(quad_colours(batch).size(), 1u);
    EXPECT_EQ(quad_colours(batch)[0], (std::array<float, 4>{0, 0, 0, 1}));

    scene.background_opacity = 0.9f;
    scene.break_lighten = true;
    scene.storyboard_present = 1.0f;
    scene.storyboard_overlay = true;
    batch.clear();
    scene.draw(model, inputs, at(3500), batch);  // mid-break: lit, capped, bars full
    EXPECT_EQ(scene.counts, (FrameCounts{1, 1, 1, 2}));
    auto colours = quad_colours(batch);
    ASSERT_EQ(colours.size(), 5u);
    EXPECT_EQ(colours[0], (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(colours[2], (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(batch.vertices[4].aux[0], 12.0f);  // the storyboard is premultiplied
    EXPECT_FLOAT_EQ(batch.vertices[8 + 2].pos[1], 90.0f);  // top bar: 12.5 % of 720
    EXPECT_FLOAT_EQ(batch.vertices[12].pos[1], 630.0f);

    // The storyboard that owns the background darkens the still one to black.
    scene.storyboard_owns_background = true;
    batch.clear();
    scene.draw(model, inputs, at(3500), batch);
    EXPECT_EQ(quad_colours(batch)[0], (std::array<float, 4>{0, 0, 0, 1}));

    // Bars at 0.001 or less are not drawn; just above they are.
    scene.storyboard_owns_background = false;
    for (auto [t, bars] : {std::pair{2000.0 + 0.3, 0u}, {2000.0 + 0.35, 2u}}) {
        batch.clear();
        scene.draw(model, inputs, at(t), batch);
        EXPECT_EQ(scene.counts.letterbox_bars, bars) << t;
    }

    // Hidden gameplay: the same layers and the overlay, and nothing else.
    scene.gameplay_hidden = true;
    batch.clear();
    scene.draw(model, inputs, at(3500), batch);
    EXPECT_EQ(scene.counts, (FrameCounts{1, 1, 1, 2}));
    EXPECT_EQ(batch.vertices.size(), 20u);

    // Without the letterbox flag no bars.
    scene.letterbox_in_breaks = false;
    batch.clear();
    scene.draw(model, inputs, at(3500), batch);
    EXPECT_EQ(scene.counts.letterbox_bars, 0u);
}

TEST(BackgroundLayers, BrokenInputStaysFinite) {
    const GameModel with_breaks = break_model();
    const auto no_objects =
        GameModel::build(quillon::testing::map_text("", "", "[Events]\n2,2000,5000\n"), 0, false, false);
    ASSERT_TRUE(no_objects) << no_objects.error().message();
    const TextureAtlas atlas = layer_atlas();
    const skin::Skin skin;
    // Every vertex of the frame is finite: positions, colours, texture and shape values.
    auto finite = [](const SceneVertex& v) {
        for (const auto* part : {v.color.data(), v.color2.data(), v.uv.data(), v.aux.data()})
            for (int k = 0; k < 4; ++k)
                if (!std::isfinite(part[k])) return false;
        return std::isfinite(v.pos[0]) && std::isfinite(v.pos[1]) && std::isfinite(v.local[0]) &&
               std::isfinite(v.local[1]);
    };
    for (const GameModel* map : {&with_breaks, &*no_objects}) {
        for (auto [w, h] : {std::pair{0u, 0u}, {0u, 720u}, {1280u, 0u}, {1u, 1u}, {1280u, 720u}}) {
            Scene scene(*map, w, h);
            scene.background_loaded = true;
            scene.background_opacity = 0.7f;
            scene.storyboard_present = 1.0f;
            for (double t : {nan, inf, -inf, 3500.0}) {
                DrawBatch batch;
                scene.draw(*map, {atlas, skin}, at(t), batch);
                EXPECT_GT(batch.vertices.size(), 0u);
                for (const auto& v : batch.vertices)
                    EXPECT_TRUE(finite(v)) << map->objects.size() << " objects, " << w << "x" << h << " at " << t;
            }
        }
    }
    // An atlas without the regions: nothing drawn, nothing counted.
    const GameModel& model = with_breaks;
    TextureAtlas bare;
    Scene scene(model, 1280, 720);
    scene.background_loaded = true;
    scene.background_opacity = 0.7f;
    DrawBatch batch;
    scene.draw(model, {bare, skin}, at(3500), batch);
    EXPECT_EQ(scene.counts.background, 0u);
    EXPECT_TRUE(batch.vertices.empty() || scene.counts.letterbox_bars > 0);
}

} // namespace
} // namespace quillon::scene::scene_test
