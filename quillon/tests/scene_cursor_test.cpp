// The cursor: the press tween of each style, trail spacing, restart and expiry, the long trail,
// ripples and a cursor position that is not a number.

#include "quillon/lib/easing.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/game_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon::scene::cursor_test {
namespace {

constexpr double frame_ms = 1000.0 / 60.0;

GameModel one_circle() {
    auto model = GameModel::build(quillon::testing::map_text("256,192,100000,1,0"), 0, false, false);
    EXPECT_TRUE(model) << (model ? "" : model.error().message());
    return model ? std::move(*model) : GameModel{};
}

// A skin folder's cache with just the cursor images asked for (sizes in pixels).
SkinDrawCache cursor_skin(bool expand, bool middle, bool trail) {
    SkinDrawCache cache;
    cache.cursor = skin::SkinTexture{1, 64, 64, 1};
    if (middle) cache.cursor_middle = skin::SkinTexture{2, 32, 32, 1};
    if (trail) cache.trail_image = skin::SkinTexture{3, 20, 20, 1};
    cache.cursor_expand = expand;
    cache.cursor_without_middle = !middle;
    return cache;
}

class CursorFrames : public ::testing::Test {
protected:
    // One frame at t with the cursor at (x, y) osu! pixels and key 1 as given.
    void frame(double t, float x, float y, bool pressed = false) {
        Snapshot s;
        s.time = t;
        s.cursor = {x, y};
        s.key1 = pressed;
        batch.clear();
        scene.draw(model, {atlas, skin}, s, batch);
    }
    Point target(float x, float y) const { return scene.placement.to_target({x, y}); }

    GameModel model = one_circle();
    TextureAtlas atlas;
    const skin::Skin skin;
    Scene scene{model, 1024, 768};
    DrawBatch batch;
};

TEST_F(CursorFrames, PauseRestartsTheTrailAtTheCursor) {
    for (int i = 0; i < 10; ++i) frame(1000 + i * frame_ms, 100.0f + 10 * i, 100);
    ASSERT_GT(scene.trail.size(), 10u);
    // Built-in spacing 2.56 px at this size: a point every 2.56 px along each 16 px move.
    for (std::size_t i = 1; i < scene.trail.size(); ++i)
        EXPECT_GE(scene.trail[i].time, scene.trail[i - 1].time);
    frame(1000 + 9 * frame_ms + 1000, 300, 300);
    ASSERT_EQ(scene.trail.size(), 1u);
    EXPECT_EQ(scene.trail[0].position, target(300, 300));
    EXPECT_EQ(scene.trail[0].time, 1000 + 9 * frame_ms + 1000);
}

TEST_F(CursorFrames, TrailPointsExpireAfterTheirLifetime) {
    frame(1000, 100, 100);
    frame(1016, 150, 100);
    const std::size_t moved = scene.trail.size();
    EXPECT_GT(moved, 20u);
    // Standing still: nothing new, and the built-in trail's 300 ms lifetime empties the old points
    // except the last one that is younger.
    frame(1200, 150, 100);
    EXPECT_EQ(scene.trail.size(), moved);
    frame(1315.9, 150, 100);
    EXPECT_LT(scene.trail.size(), moved);
    EXPECT_GT(scene.trail.size(), 0u);
    for (const TrailPoint& p : scene.trail) EXPECT_LT(1315.9 - p.time, 300.0);
}

TEST_F(CursorFrames, AJumpAddsAtMost600Points) {
    frame(1000, 0, 0);
    frame(1000 + frame_ms, 100000, 0);
    EXPECT_EQ(scene.trail.size(), 601u);
    // Interpolated points share the move's time in proportion.
    EXPECT_GT(scene.trail.back().time, 1000.0);
    EXPECT_LT(scene.trail.back().time, 1000 + frame_ms);
}

TEST_F(CursorFrames, LongTrailAddsAPointAFrame) {
    scene.skin_cache = cursor_skin(true, false, true);
    frame(1000, 100, 100);
    ASSERT_EQ(scene.trail.size(), 1u);
    frame(1010, 200, 100);
    EXPECT_EQ(scene.trail.size(), 1u);
    frame(1027, 300, 100);
    EXPECT_EQ(scene.trail.size(), 2u);
    EXPECT_EQ(scene.trail.back().position, target(300, 100));
    // Its lifetime is 150 ms: the first point is gone 160 ms on, the second stays.
    frame(1160, 300, 100);
    ASSERT_EQ(scene.trail.size(), 2u);
    EXPECT_EQ(scene.trail.front().time, 1027);
}

TEST_F(CursorFrames, PressTweenByStyle) {
    struct Step {
        double after;  // ms after the press
        double scale;
    };
    const double elastic = ease(Easing::ElasticHalfOut, 0.25);
    struct Case {
        const char* name;
        std::optional<SkinDrawCache> cache;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        // Built-in: 1.2 over 400 ms, elastic, overshooting on the way.
        {"built-in", std::nullopt, {{100, 1 + 0.2 * elastic}, {400, 1.2}, {1000, 1.2}}},
        // A skin with "cursor" and CursorExpand not false: 1.3 in 100 ms, quadratic out.
        {"skin expand", cursor_skin(true, true, false), {{50, 1 + 0.3 * 0.75}, {100, 1.3}, {500, 1.3}}},
        {"skin no expand", cursor_skin(false, true, false), {{50, 1.0}, {100, 1.0}}},
    };
    EXPECT_GT(1 + 0.2 * elastic, 1.2);
    for (const Case& c : cases) {
        Scene fresh(model, 1024, 768);
        scene = std::move(fresh);
        scene.skin_cache = c.cache;
        frame(1000, 100, 100, false);
        frame(2000, 100, 100, true);
        for (const Step& s : c.steps) {
            frame(2000 + s.after, 100, 100, true);
            EXPECT_NEAR(scene.cursor_scale, s.scale, 1e-9) << c.name << " " << s.after;
        }
    }
    // The built-in release goes back to 1.0 over 400 ms, quadratic out, from where it was.
    frame(5000, 100, 100, true);
    const double held = scene.cursor_scale;
    frame(6000, 100, 100, false);
    frame(6200, 100, 100, false);
    EXPECT_NEAR(scene.cursor_scale, held + (1.0 - held) * 0.75, 1e-9);
}

TEST_F(CursorFrames, RipplesKeepTheirSizeAndShowFromTheNextFrame) {
    scene.cursor_ripples = true;
    frame(1000, 100, 100, false);
    frame(1016, 100, 100, true);
    ASSERT_EQ(scene.ripples.size(), 1u);
    EXPECT_EQ(scene.ripples[0].cursor_size, 1.0f);
    // Its age counts from the previous frame's time: negative on the frame it starts.
    EXPECT_EQ(scene.counts.ripples, 0u);
    scene.set_cursor_size(2.0f);
    frame(1032, 100, 100, true);
    EXPECT_EQ(scene.counts.ripples, 1u);
    EXPECT_EQ(scene.ripples[0].cursor_size, 1.0f);
    // Holding the key starts no second ripple; it expires 700 ms after the press.
    frame(1715, 100, 100, true);
    EXPECT_EQ(scene.ripples.size(), 1u);
    frame(1716, 100, 100, true);
    EXPECT_TRUE(scene.ripples.empty());
    // Off: no ripple starts, and none is drawn.
    scene.cursor_ripples = false;
    frame(1800, 100, 100, false);
    frame(1816, 100, 100, true);
    EXPECT_TRUE(scene.ripples.empty());
}

TEST_F(CursorFrames, SwitchesAndBadPositions) {
    frame(1000, 100, 100);
    frame(1016, 150, 100);
    EXPECT_EQ(scene.counts.cursor, 1u);
    EXPECT_GT(scene.counts.trail_points, 0u);
    // A cursor that is not a number adds nothing and is not drawn, the trail stays.
    const std::size_t before = scene.trail.size();
    scene.cursor_ripples = true;
    frame(1032, std::numeric_limits<float>::quiet_NaN(), 100, true);
    EXPECT_EQ(scene.trail.size(), before);
    EXPECT_TRUE(scene.ripples.empty());
    EXPECT_EQ(scene.counts.cursor, 0u);
    for (const TrailPoint& p : scene.trail) EXPECT_TRUE(std::isfinite(p.position.x));
    // The trail switch empties the trail at once; the cursor switch draws no cursor at all but
    // the tween still follows the keys.
    scene.cursor_trail = false;
    frame(1048, 150, 100, false);
    EXPECT_TRUE(scene.trail.empty());
    EXPECT_EQ(scene.counts.trail_points, 0u);
    scene.cursor_trail = true;
    scene.cursor_enabled = false;
    frame(1064, 150, 100, true);
    frame(1500, 150, 100, true);
    EXPECT_TRUE(scene.trail.empty());
    EXPECT_TRUE(scene.ripples.empty());
    EXPECT_EQ(scene.counts.cursor, 0u);
    EXPECT_NEAR(scene.cursor_scale, 1.2, 1e-9);
}

} // namespace
} // namespace quillon::scene::cursor_test
