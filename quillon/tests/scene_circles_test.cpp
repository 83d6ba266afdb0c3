// Hit circles: their fades by time in both styles, the skin style's images, overlay and number,
// the built-in style's discs, pulse and number, and the object pass's order.

#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/easing.hpp"
#include "quillon/scene/hit_circles.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/draw_list.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillon::scene::circles_test {
namespace {

using quillon::testing::count_mode;
using quillon::testing::drawn_quads;
using pellory::HitResult;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Start 2000, preempt 1200 (appear 800), fade in 800.
GameObject circle(std::uint8_t result = pellory::not_judged, double judged = 2000) {
    GameObject o;
    o.start_time = o.end_time = 2000;
    o.preempt = 1200;
    o.fade_in = 800;
    o.position = {256, 192};
    o.scale = 0.5f;
    o.colour = {1.0f, 0.0f, 0.5f, 1.0f};
    o.combo_number = 7;
    o.judgement = {judged, result};
    return o;
}

constexpr auto hit = static_cast<std::uint8_t>(HitResult::Great);
constexpr auto miss = static_cast<std::uint8_t>(HitResult::Miss);

TEST(HitCircle, AlphaByTime) {
    struct Row {
        const char* what;
        std::uint8_t result;
        double judged;
        CircleFades fades;
        double t;
        double alpha;
    };
    const CircleFades builtin{false, true, false}, folder{false, true, true}, hidden{true, true, false};
    const CircleFades no_anims{false, false, false}, no_anims_folder{false, false, true};
    const Row rows[] = {
        {"before appear", 255, 0, builtin, 799, 0},
        {"at appear", 255, 0, builtin, 800, 0},
        {"half faded in", 255, 0, builtin, 1200, 0.5},
        {"end of the fade-in", 255, 0, builtin, 1600, 1},
        {"hidden: faster fade in", 255, 0, hidden, 1040, 0.5},
        {"hidden: whole only at appear + 480", 255, 0, hidden, 1280, 1},
        {"hidden: half gone", 255, 0, hidden, 1460, 0.5},
        {"hidden: gone at appear + 840", 255, 0, hidden, 1640, 0},
        {"judged later: still whole", hit, 2000, builtin, 1999, 1},
        {"built-in hit: quadratic over 640", hit, 2000, builtin, 2320, 0.25},
        {"built-in hit: gone", hit, 2000, builtin, 2640, 0},
        {"skin hit: linear over 240", hit, 2000, folder, 2120, 0.5},
        {"skin hit: gone", hit, 2000, folder, 2240, 0},
        {"no hit animations: quadratic over 60", hit, 2000, no_anims, 2030, 0.25},
        {"no hit animations: gone after 60", hit, 2000, no_anims, 2060, 0},
        {"no hit animations, skin: gone after 60", hit, 2000, no_anims_folder, 2060, 0},
        {"miss, built-in: linear over 100", miss, 2100, builtin, 2150, 0.5},
        {"miss, skin", miss, 2100, folder, 2150, 0.5},
        {"miss gone 100 ms after", miss, 2100, folder, 2200, 0},
        {"long after the judgement", hit, 2000, builtin, 2801, 0},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(circle_alpha(circle(r.result, r.judged), r.t, r.fades), r.alpha, 1e-9) << r.what;
    }
    // A fade in of zero steps at appear; a NaN time draws nothing.
    GameObject instant = circle();
    instant.fade_in = 0;
    EXPECT_EQ(circle_alpha(instant, 800, builtin), 1.0);
    EXPECT_EQ(circle_alpha(instant, nan, builtin), 0.0);
}

// An atlas that has a region for every skin texture index the tests use and the built-in images.
TextureAtlas fake_atlas() {
    TextureAtlas atlas;
    atlas.width = atlas.height = 512;
    for (std::uint32_t i = 0; i < 40; ++i) atlas.regions[AtlasKey::skin(i)] = {0, 0, 16, 16};
    atlas.regions[AtlasKey::of(AtlasKeyKind::ApproachCircle)] = {0, 0, 256, 256};
    atlas.regions[AtlasKey::of(AtlasKeyKind::RepeatEdge)] = {0, 0, 200, 200};
    return atlas;
}

// hitcircle Skin(1) 128 × 128; overlay Skin(2) 128 × 128 @2x; digits Skin(10 + d), 30 × 40.
SkinDrawCache circle_cache() {
    SkinDrawCache c;
    c.hitcircle = skin::SkinTexture{1, 128, 128, 1.0f};
    c.hitcircle_overlay = skin::SkinTexture{2, 256, 256, 2.0f};
    DigitFont font;
    for (std::uint32_t d = 0; d < 10; ++d) font.digits[d] = skin::SkinTexture{10 + d, 30, 40, 1.0f};
    font.overlap = 3;
    c.hitcircle_font = font;
    return c;
}

const Placement placement = place_playfield(1024, 768);  // 1.6 target pixels per osu! pixel

CircleLook look_at(double t, bool was_hit = false, std::int32_t number = 7) {
    CircleLook look;
    look.colour = {0.0f, 0.02f, 0.5f, 1.0f};
    look.alpha = 0.8f;
    look.combo_number = number;
    look.hit = was_hit;
    look.judged_time = 2000;
    look.t = t;
    return look;
}

TEST(HitCircle, SkinStyleImagesAndNumber) {
    const TextureAtlas atlas = fake_atlas();
    const SkinDrawCache cache = circle_cache();
    const GameObject o = circle();
    const float g = 1.6f * 0.5f;

    DrawBatch batch;
    ASSERT_TRUE(draw_hit_circle(&cache, atlas, batch, placement, o, look_at(1500)));
    auto q = drawn_quads(batch);
    // Base, the number's glyph ("7"), then the overlay above it.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[0].width, 128 * g);
    EXPECT_FLOAT_EQ(q[0].centre.x, 512.0f);
    // The tint: the combo colour with each channel raised to 0.05, at the circle's alpha.
    EXPECT_FLOAT_EQ(q[0].top.r, 0.05f);
    EXPECT_FLOAT_EQ(q[0].top.g, 0.05f);
    EXPECT_FLOAT_EQ(q[0].top.b, 0.5f);
    EXPECT_FLOAT_EQ(q[0].top.a, 0.8f);
    EXPECT_FLOAT_EQ(q[1].width, 30 * g);
    EXPECT_FLOAT_EQ(q[1].top.r, 1.0f);
    EXPECT_FLOAT_EQ(q[2].width, 128 * g);  // the @2x overlay at half its pixels

    // Overlay below the number when the skin says so.
    SkinDrawCache below = cache;
    below.hit_circle_overlay_above_number = false;
    DrawBatch b2;
    draw_hit_circle(&below, atlas, b2, placement, o, look_at(1500, false, 12));
    q = drawn_quads(b2);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[1].width, 128 * g);  // overlay
    // "12": two glyphs of 24 target pixels overlapping by 3 × 0.8, centred on the circle.
    EXPECT_FLOAT_EQ(q[2].centre.x, 512.0f - (2 * 24 - 2.4f) / 2 + 12);
    EXPECT_FLOAT_EQ(q[3].centre.x, 512.0f - (2 * 24 - 2.4f) / 2 + 24 - 2.4f + 12);

    // Without an overlay image a ring stands in its place.
    SkinDrawCache bare = cache;
    bare.hitcircle_overlay.reset();
    DrawBatch b3;
    draw_hit_circle(&bare, atlas, b3, placement, o, look_at(1500, false, 0));
    q = drawn_quads(b3);
    ASSERT_EQ(q.size(), 2u);  // combo number 0: no number
    EXPECT_EQ(q[1].mode, ShapeMode::Ring);
    EXPECT_FLOAT_EQ(q[1].p1, 0.921875f * 128 * g / 2);
    EXPECT_FLOAT_EQ(q[1].p2, 0.0703125f * 128 * g);

    // A slider head takes "sliderstartcircle" when the skin has it.
    SkinDrawCache start = cache;
    start.sliderstartcircle = skin::SkinTexture{3, 100, 100, 1.0f};
    CircleLook head = look_at(1500, false, 0);
    head.plain_circle = false;
    DrawBatch b4;
    draw_hit_circle(&start, atlas, b4, placement, o, head);
    q = drawn_quads(b4);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[0].width, 100 * g);
    EXPECT_EQ(q[1].mode, ShapeMode::Ring);  // its own overlay is missing
}

TEST(HitCircle, SkinStyleHitExpansionAndNumberFade) {
    const TextureAtlas atlas = fake_atlas();
    const GameObject o = circle(hit);
    const float g = 1.6f * 0.5f;
    struct Row {
        double version;
        bool animations;
        double t;
        float expansion;
        float number_alpha;  // 0: not drawn
    };
    for (const Row& r : {
             Row{2.7, true, 2000, 1.0f, 0.8f},
             Row{2.7, true, 2030, 1.0f + 0.4f * 1.875f * 0.125f, 0.4f},  // 60 ms number fade above 1.0
             Row{2.7, true, 2060, 1.0f + 0.4f * 1.75f * 0.25f, 0.0f},
             Row{2.7, true, 2120, 1.3f, 0.0f},
             Row{2.7, true, 2240, 1.4f, 0.0f},  // 1.4 × in 240 ms
             Row{2.7, true, 2500, 1.4f, 0.0f},
             Row{1.0, true, 2120, 1.3f, 0.4f},  // 240 ms for version 1.0
             Row{1.0, false, 2120, 1.0f, 0.8f},  // no hit animations: neither
         }) {
        SkinDrawCache cache = circle_cache();
        cache.version = r.version;
        CircleLook look = look_at(r.t, true);
        look.hit_animations = r.animations;
        DrawBatch batch;
        draw_hit_circle(&cache, atlas, batch, placement, o, look);
        const auto q = drawn_quads(batch);
        ASSERT_GE(q.size(), 2u);
        EXPECT_NEAR(q[0].width, 128 * g * r.expansion, 1e-3) << r.version << " " << r.t;
        if (r.number_alpha > 0) {
            ASSERT_EQ(q.size(), 3u) << r.version << " " << r.t;
            EXPECT_NEAR(q[1].top.a, r.number_alpha, 1e-5) << r.version << " " << r.t;
        } else {
            EXPECT_EQ(q.size(), 2u) << r.version << " " << r.t;
        }
    }
}

const TextureAtlas& builtin_atlas() {
    static const TextureAtlas atlas = [] {
        NoSkinTextures none;
        auto built = build_atlas(std::nullopt, true, 16.0f / 9.0f, std::nullopt, none, 8192, std::nullopt);
        EXPECT_TRUE(built);
        return built ? std::move(*built) : TextureAtlas{};
    }();
    return atlas;
}

TEST(HitCircle, BuiltInStyle) {
    const TextureAtlas& atlas = builtin_atlas();
    const GameObject o = circle(hit);
    const float n = 1.6f * 0.5f;

    // Unhit: black backing disc, the main disc, the dark disc and its black centre, the number
    // ("7", one glyph) and the white ring.
    DrawBatch batch;
    ASSERT_TRUE(draw_hit_circle(nullptr, atlas, batch, placement, o, look_at(1500)));
    auto q = drawn_quads(batch);
    ASSERT_EQ(q.size(), 6u);
    const ShapeMode modes[] = {ShapeMode::Disc, ShapeMode::Disc, ShapeMode::Disc,
                               ShapeMode::Disc, ShapeMode::Texture, ShapeMode::Ring};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(q[i].mode, modes[i]) << i;
    EXPECT_FLOAT_EQ(q[0].p1, 63.5f * n);
    EXPECT_FLOAT_EQ(q[1].p1, 55.172413f * n);
    EXPECT_FLOAT_EQ(q[2].p1, 44.13793f * n);
    EXPECT_FLOAT_EQ(q[3].p1, 33.103447f * n);
    EXPECT_FLOAT_EQ(q[5].p1, 64.0f * n);
    EXPECT_FLOAT_EQ(q[5].p2, 4.413793f * n);
    EXPECT_FLOAT_EQ(q[5].top.a, 0.8f);

    // A slider head has no black backing disc; combo number 0 draws no number.
    CircleLook head = look_at(1500, false, 0);
    head.plain_circle = false;
    DrawBatch b2;
    draw_hit_circle(nullptr, atlas, b2, placement, o, head);
    EXPECT_EQ(count_mode(drawn_quads(b2), ShapeMode::Disc), 3u);
    EXPECT_EQ(count_mode(drawn_quads(b2), ShapeMode::Texture), 0u);

    // Ten digits are all drawn.
    DrawBatch b3;
    draw_hit_circle(nullptr, atlas, b3, placement, o, look_at(1500, false, 2147483647));
    EXPECT_EQ(count_mode(drawn_quads(b3), ShapeMode::Texture), 10u);

    // The hit: 150 ms on the glow is at its peak, the dark discs are gone, the number faded.
    DrawBatch b4;
    draw_hit_circle(nullptr, atlas, b4, placement, o, look_at(2150, true));
    q = drawn_quads(b4);
    EXPECT_EQ(count_mode(q, ShapeMode::EdgeGlow), 1u);
    EXPECT_EQ(count_mode(q, ShapeMode::Texture), 0u);
    EXPECT_EQ(count_mode(q, ShapeMode::Disc), 1u);  // the main disc alone, flashed white
    ASSERT_EQ(q.front().mode, ShapeMode::Disc);
    EXPECT_FLOAT_EQ(q.front().top.r, 1.0f);
    // 400 ms on the main disc has faded too and the ring has settled at ((1 - 0.2 e) 128 + 4.41) / 2.
    DrawBatch b5;
    draw_hit_circle(nullptr, atlas, b5, placement, o, look_at(2400, true));
    q = drawn_quads(b5);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].mode, ShapeMode::Ring);
    const double e = ease(Easing::ElasticHalfOut, 1.0);
    EXPECT_NEAR(q[0].p1, ((1 - e * 0.2) * 128 + 4.413793) / 2 * n, 1e-3);

    // Without hit animations a hit looks like an unhit circle.
    CircleLook plain = look_at(2030, true);
    plain.hit_animations = false;
    DrawBatch b6;
    draw_hit_circle(nullptr, atlas, b6, placement, o, plain);
    EXPECT_EQ(drawn_quads(b6).size(), 6u);

    // No finite position: nothing.
    GameObject lost = circle();
    lost.position = {std::numeric_limits<float>::quiet_NaN(), 0};
    DrawBatch b7;
    EXPECT_FALSE(draw_hit_circle(nullptr, atlas, b7, placement, lost, look_at(1500)));
    EXPECT_TRUE(b7.vertices.empty());
}

TEST(HitCircle, ObjectPassDrawsLastObjectFirst) {
    auto model = GameModel::build(quillon::testing::map_text("100,100,1000,1,0\n400,300,1200,1,0"), 0, false, false);
    ASSERT_TRUE(model) << model.error().message();
    const TextureAtlas& atlas = builtin_atlas();
    const skin::Skin skin;
    Scene scene(*model, 1024, 768);
    scene.cursor_enabled = false;
    scene.hud_enabled = false;
    scene.follow_points = false;  // drawn under the objects, before them
    Snapshot s;
    s.time = 900;
    DrawBatch batch;
    {
        const lumo::testing::ScopedEnv no_approach("NO_APPROACH", "");  // the rings would come last
        scene.draw(*model, {atlas, skin}, s, batch);
    }
    EXPECT_EQ(scene.counts.circles, 2u);
    const auto q = drawn_quads(batch);
    ASSERT_FALSE(q.empty());
    // The first quad is the second circle's (at 400, 300), the last the first circle's ring.
    EXPECT_FLOAT_EQ(q.front().centre.x, scene.placement.to_target({400, 300}).x);
    EXPECT_FLOAT_EQ(q.back().centre.x, scene.placement.to_target({100, 100}).x);
}

} // namespace
} // namespace quillon::scene::circles_test
