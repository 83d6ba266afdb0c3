// The skin style on real skin folders, measured from the draw list of a Renatus frame: which
// images the circles, numbers, approach circles and slider bodies are drawn from, and at what size.

#include "quillon/lib/build_atlas.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/draw_list.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quillon::scene::skin_style_test {
namespace {

using quillon::testing::DrawnQuad;
using quillon::testing::drawn_quads;
using quillon::testing::renatus;

struct SkinnedFrame {
    GameModel model;
    skin::Skin skin;
    TextureAtlas atlas;
    SkinDrawCache cache;
    Placement placement;
    DrawBatch batch;
    FrameCounts counts;

    // The quads drawn from a skin texture, in draw order.
    std::vector<std::size_t> quads_of(const std::vector<DrawnQuad>& quads, const skin::SkinTexture& tex) const {
        const AtlasRegion* r = atlas.region(AtlasKey::skin(tex.key));
        std::vector<std::size_t> out;
        if (!r) return out;
        for (std::size_t i = 0; i < quads.size(); ++i) {
            if (quads[i].mode != ShapeMode::Texture) continue;
            if (std::abs(quads[i].u0 - r->x0 / static_cast<float>(atlas.width)) < 1e-6f &&
                std::abs(quads[i].v0 - r->y0 / static_cast<float>(atlas.height)) < 1e-6f)
                out.push_back(i);
        }
        return out;
    }

    // The index of the quad drawn from the texture centred on the object, if any.
    std::optional<std::size_t> quad_on(const std::vector<DrawnQuad>& quads, const skin::SkinTexture& tex,
                                       const GameObject& object) const {
        const Point at = placement.to_target(object.position);
        for (std::size_t i : quads_of(quads, tex))
            if (std::abs(quads[i].centre.x - at.x) < 0.01f && std::abs(quads[i].centre.y - at.y) < 0.01f) return i;
        return std::nullopt;
    }
};

// Renatus at 1200 ms (circle 2 at 1285 with its approach circle, the slider at 1450 whole) in
// the folder's skin, at 1280 × 720.
std::optional<SkinnedFrame> renatus_frame(const std::filesystem::path& folder) {
    auto model = GameModel::load(lumo::testing::fixture(renatus), 0, false, false);
    auto skin = skin::load_skin(folder);
    if (!model || !skin) return std::nullopt;
    auto atlas = build_atlas(std::nullopt, true, 16.0f / 9.0f, std::nullopt, *skin, 8192, std::nullopt);
    if (!atlas) return std::nullopt;
    model->apply_combo_colours(*skin, false);
    SkinnedFrame f{std::move(*model), std::move(*skin), std::move(*atlas), {}, {}, {}, {}};
    Scene scene(f.model, 1280, 720);
    scene.cursor_enabled = false;
    scene.hud_enabled = false;
    scene.follow_points = false;
    Snapshot s = f.model.snapshot_at(1200).value_or(Snapshot{});
    s.time = 1200;
    scene.draw(f.model, {f.atlas, f.skin}, s, f.batch);
    if (!scene.skin_cache) return std::nullopt;
    f.cache = *scene.skin_cache;
    f.placement = scene.placement;
    f.counts = scene.counts;
    return f;
}

TEST(SkinStyle, JuliansCustomSkin) {
    const auto folder = lumo::testing::fixture("Natic-osu/Skins/~Julian's-Custom-Skin~");
    LUMO_REQUIRE_FIXTURE(folder);
    LUMO_REQUIRE_FIXTURE(lumo::testing::fixture(renatus));
    auto f = renatus_frame(folder);
    ASSERT_TRUE(f);
    const auto q = drawn_quads(f->batch);
    const GameObject& circle = f->model.objects[1];
    ASSERT_EQ(circle.kind, ObjectKind::Circle);
    ASSERT_EQ(circle.combo_number, 2);
    EXPECT_EQ(f->counts.circles, 1u);

    // The hitcircle sprite: 128 × the object scale × osu_scale wide, centred on the circle.
    ASSERT_TRUE(f->cache.hitcircle && f->cache.hitcircle_overlay && f->cache.hitcircle_font);
    const auto base = f->quad_on(q, *f->cache.hitcircle, circle);
    ASSERT_TRUE(base);
    const std::size_t b = *base;
    EXPECT_NEAR(q[b].width, 128 * circle.scale * f->placement.osu_scale, 1e-3);

    // Then its number in the "default" digits, then its overlay (the skin leaves the overlay
    // above the number).
    const auto digit = f->skin.legacy()->texture("default-2");
    ASSERT_TRUE(digit);
    EXPECT_EQ(f->cache.hitcircle_font->digits[2], digit);
    EXPECT_FLOAT_EQ(f->cache.hitcircle_font->overlap, 3.0f);
    const auto twos = f->quads_of(q, *digit);
    ASSERT_FALSE(twos.empty());
    EXPECT_NE(std::find(twos.begin(), twos.end(), b + 1), twos.end());
    const auto overlays = f->quads_of(q, *f->cache.hitcircle_overlay);
    EXPECT_NE(std::find(overlays.begin(), overlays.end(), b + 2), overlays.end());
    EXPECT_NEAR(q[b + 2].width, 128 * circle.scale * f->placement.osu_scale, 1e-3);

    // Slider bodies take SliderTrackOverride (35, 13, 15) and SliderBorder (255, 130, 142).
    ASSERT_FALSE(f->batch.bodies.empty());
    for (const SliderBody& body : f->batch.bodies) {
        EXPECT_TRUE(body.legacy_gradient);
        EXPECT_NEAR(body.body_colour.r, 35.0f / 255 * 0.9090909f, 1e-6);
        EXPECT_NEAR(body.body_colour.g, 13.0f / 255 * 0.9090909f, 1e-6);
        EXPECT_NEAR(body.border_colour.g, 130.0f / 255, 1e-6);
        EXPECT_NEAR(body.border_colour.b, 142.0f / 255, 1e-6);
    }
}

TEST(SkinStyle, SpecialSkinDoubleResolution) {
    const auto folder = lumo::testing::fixture("ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/special-skin");
    LUMO_REQUIRE_FIXTURE(folder);
    LUMO_REQUIRE_FIXTURE(lumo::testing::fixture(renatus));
    auto f = renatus_frame(folder);
    ASSERT_TRUE(f);
    const auto q = drawn_quads(f->batch);
    const GameObject& circle = f->model.objects[1];
    const float g = circle.scale * f->placement.osu_scale;

    // hitcircle@2x (256 pixels) is drawn at half its size.
    ASSERT_TRUE(f->cache.hitcircle);
    EXPECT_EQ(f->cache.hitcircle->scale, 2.0f);
    const auto base = f->quad_on(q, *f->cache.hitcircle, circle);
    ASSERT_TRUE(base);
    const std::size_t b = *base;
    EXPECT_NEAR(q[b].width, f->cache.hitcircle->width / 2.0f * g, 1e-3);

    // No plain "hitcircleoverlay" (only numbered frames): a ring in its place, drawn below the
    // number as the skin asks; the number in the "display" digits.
    EXPECT_FALSE(f->cache.hitcircle_overlay);
    const auto digit = f->skin.legacy()->texture("display-2");
    ASSERT_TRUE(digit);
    const auto twos = f->quads_of(q, *digit);
    ASSERT_FALSE(twos.empty());
    ASSERT_LT(b + 2, q.size());
    EXPECT_EQ(q[b + 1].mode, ShapeMode::Ring);
    EXPECT_NE(std::find(twos.begin(), twos.end(), b + 2), twos.end());
    EXPECT_NEAR(q[b + 2].width, digit->width / 2.0f * g, 1e-3);

    // approachcircle@2x at half its size, times the ring's scale at 1200 for the circle at 1285.
    ASSERT_TRUE(f->cache.approach_circle);
    const auto rings = f->quads_of(q, *f->cache.approach_circle);
    ASSERT_EQ(rings.size(), f->counts.approach_circles);
    const double k = 4.0 - 3.0 * (1200.0 - (circle.start_time - circle.preempt)) / circle.preempt;
    bool found = false;
    for (std::size_t i : rings)
        found = found || std::abs(q[i].width - f->cache.approach_circle->width / 2.0f * g * k) < 1e-2;
    EXPECT_TRUE(found);
}

} // namespace
} // namespace quillon::scene::skin_style_test
