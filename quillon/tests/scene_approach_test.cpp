// Approach circles: opacity and scale by time, which objects show one, where and how large it is
// drawn in both styles, and the two debugging switches.

#include "quillon/scene/approach_circles.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/draw_list.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

namespace quillon::scene::approach_test {
namespace {

using lumo::testing::ScopedEnv;
using quillon::testing::drawn_quads;

TEST(ApproachCircle, AlphaAndScaleByTime) {
    GameObject o;
    o.start_time = 2000;
    o.preempt = 1200;  // appear 800
    o.fade_in = 400;   // fades in over 800
    struct Row {
        bool hidden;
        double t, alpha, scale;
    };
    for (const Row& r : {
             Row{false, 800, 0, 4},                 // four times the circle, invisible
             Row{false, 1200, 0.45, 3},
             Row{false, 1600, 0.9, 2},
             Row{false, 1950, 0.9, 1 + 150.0 / 1200},  // fully in 50 ms before the start
             Row{false, 1975, 0.45, 1 + 75.0 / 1200},
             Row{false, 2000, 0, 1},
             Row{true, 1280, 0.45, 2.8},            // Hidden: fades in over twice 0.4 × preempt
         }) {
        const ApproachState s = approach_state(o, r.t, r.hidden);
        EXPECT_NEAR(s.alpha, r.alpha, 1e-9) << r.t << (r.hidden ? " hidden" : "");
        EXPECT_NEAR(s.scale, r.scale, 1e-9) << r.t << (r.hidden ? " hidden" : "");
    }
    // No preempt: 4 before the start and 1 from it on.
    o.preempt = 0;
    EXPECT_EQ(approach_state(o, 1999, false).scale, 4.0);
    EXPECT_EQ(approach_state(o, 2000, false).scale, 1.0);
}

// The built-in image with a known ink box: 252 of its 256 pixels.
TextureAtlas approach_atlas() {
    TextureAtlas atlas;
    atlas.width = atlas.height = 512;
    const AtlasKey key = AtlasKey::of(AtlasKeyKind::ApproachCircle);
    atlas.regions[key] = {0, 0, 256, 256};
    atlas.ink[key] = {2, 2, 254, 254};
    atlas.regions[AtlasKey::skin(5)] = {256, 0, 384, 128};
    return atlas;
}

struct Pass {
    FrameCounts counts;
    std::vector<quillon::testing::DrawnQuad> rings;  // the texture quads: approach circles only
    std::string log;
};

// One frame at t with only circles and approach circles of interest.
Pass draw_at(const GameModel& model, double t, std::optional<SkinDrawCache> cache = std::nullopt,
             bool hidden = false) {
    const TextureAtlas atlas = approach_atlas();
    const skin::Skin skin;
    Scene scene(model, 1024, 768);
    scene.cursor_enabled = false;
    scene.hud_enabled = false;
    scene.skin_cache = std::move(cache);
    scene.hidden = hidden;
    Snapshot s;
    s.time = t;
    DrawBatch batch;
    ::testing::internal::CaptureStderr();
    scene.draw(model, {atlas, skin}, s, batch);
    Pass p{scene.counts, {}, ::testing::internal::GetCapturedStderr()};
    for (const auto& q : drawn_quads(batch))
        if (q.mode == ShapeMode::Texture && q.width > 0) p.rings.push_back(q);
    return p;
}

GameModel model_of(const std::string& objects, const std::string& difficulty = "") {
    auto model = GameModel::build(quillon::testing::map_text(objects, difficulty), 0, false, false);
    EXPECT_TRUE(model) << (model ? "" : model.error().message());
    return model ? std::move(*model) : GameModel{};
}

TEST(ApproachCircle, WhichObjectsShowOne) {
    // Circles at 1000 and 1300 and a slider at 1600; approach rate 5: preempt 1200.
    const GameModel model = model_of("100,100,1000,1,0\n300,100,1300,1,0\n200,300,1600,2,0,L|300:300,1,100");
    ASSERT_EQ(model.objects.size(), 3u);
    EXPECT_EQ(draw_at(model, 700).counts.approach_circles, 3u);
    // Under Hidden only the first object's.
    const Pass hidden = draw_at(model, 700, std::nullopt, true);
    EXPECT_EQ(hidden.counts.approach_circles, 1u);
    ASSERT_EQ(hidden.rings.size(), 1u);
    EXPECT_FLOAT_EQ(hidden.rings[0].centre.x, place_playfield(1024, 768).to_target({100, 100}).x);
    // At 1250 the first circle's start has passed: two left.
    EXPECT_EQ(draw_at(model, 1250).counts.approach_circles, 2u);

    // A circle hit early loses its ring at the judgement, not at its start.
    GameModel early = model;
    early.objects[1].judgement = {1250, static_cast<std::uint8_t>(pellory::HitResult::Great)};
    EXPECT_EQ(draw_at(early, 1249).counts.approach_circles, 2u);
    EXPECT_EQ(draw_at(early, 1250).counts.approach_circles, 1u);
    // A slider's head judgement counts, not the whole slider's.
    early.objects[2].head_judgement = {1400, static_cast<std::uint8_t>(pellory::HitResult::Great)};
    EXPECT_EQ(draw_at(early, 1400).counts.approach_circles, 0u);
}

TEST(ApproachCircle, StackedObjectRingOnTheStackedPosition) {
    // Two circles on one spot close in time: the earlier one is stacked up and to the left.
    const GameModel model = model_of("200,200,1000,1,0\n200,200,1100,1,0", "StackLeniency:0.7\n");
    ASSERT_EQ(model.objects.size(), 2u);
    const Vec2 stacked = model.objects[0].position;
    ASSERT_NE(stacked.x, 200.0f);
    const Pass p = draw_at(model, 600);
    ASSERT_EQ(p.rings.size(), 2u);
    // Object order: the first object's ring is drawn first.
    const Placement pl = place_playfield(1024, 768);
    EXPECT_FLOAT_EQ(p.rings[0].centre.x, pl.to_target(stacked).x);
    EXPECT_FLOAT_EQ(p.rings[0].centre.y, pl.to_target(stacked).y);
}

TEST(ApproachCircle, SizesAndDebugLines) {
    const GameModel model = model_of("256,192,1000,1,0", "CircleSize:4\n");
    ASSERT_EQ(model.objects.size(), 1u);
    const float object_scale = model.objects[0].scale;
    const ScopedEnv debug("APPROACH_DEBUG", "");

    // Preempt 1200 and fade in 400: at 500 the ring is 2.25 × and 0.9 × 700 / 800 opaque.
    // The built-in image with the built-in skin: the ring's ink is 128 osu! pixels at scale 1.
    Pass p = draw_at(model, 500);
    ASSERT_EQ(p.rings.size(), 1u);
    EXPECT_NEAR(p.rings[0].width, 128.0 / (252.0 / 256) * object_scale * 2.25 * 1.6, 1e-3);
    EXPECT_EQ(p.log, "APPROACH-fallback obj=0 t=500 appear=-200 start=1000 preempt=1200 fade_in=400 "
                     "ink_ratio=0.984 target=128 scale=2.25 size=267 alpha=0.79 pos=[256, 192]\n");

    // A skin folder without "approachcircle": the built-in image, its ink 118 osu! pixels.
    p = draw_at(model, 500, SkinDrawCache{});
    ASSERT_EQ(p.rings.size(), 1u);
    EXPECT_NEAR(p.rings[0].width, 118.0 / (252.0 / 256) * object_scale * 2.25 * 1.6, 1e-3);
    EXPECT_NE(p.log.find(" target=118 "), std::string::npos) << p.log;

    // The skin's image, @2x: half its pixel size, tinted with the combo colour.
    SkinDrawCache cache;
    cache.approach_circle = skin::SkinTexture{5, 256, 256, 2.0f};
    p = draw_at(model, 500, cache);
    ASSERT_EQ(p.rings.size(), 1u);
    EXPECT_NEAR(p.rings[0].width, 128.0 * object_scale * 2.25 * 1.6, 1e-3);
    EXPECT_NEAR(p.rings[0].top.a, 0.9 * 700.0 / 800, 1e-6);
    EXPECT_EQ(p.log, "APPROACH obj=0 t=500 tex=256x256 adjust=2 display=128 objscale=0.57 pf=1.60 scale=2.25 "
                     "-> w=263 alpha=0.79\n");
}

TEST(ApproachCircle, SwitchesReadEveryFrame) {
    const GameModel model = model_of("256,192,1000,1,0");
    {
        const ScopedEnv off("NO_APPROACH", "");  // the empty value counts as set
        const Pass p = draw_at(model, 500);
        EXPECT_EQ(p.counts.approach_circles, 0u);
        EXPECT_TRUE(p.rings.empty());
    }
    {
        const ScopedEnv bad("NO_APPROACH", "\xff");  // not valid Unicode: not set
        const ScopedEnv no_debug("APPROACH_DEBUG", std::nullopt);
        const Pass p = draw_at(model, 500);
        EXPECT_EQ(p.counts.approach_circles, 1u);
        EXPECT_EQ(p.log, "");
    }
}

} // namespace
} // namespace quillon::scene::approach_test
