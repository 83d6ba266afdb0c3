// The skin style of spinners, follow points, judgements and the cursor, measured from the draw
// list of Renatus frames with two real skin folders: one with the older spinner layout
// ("spinner-background" beside "spinner-top") and CursorCentre 1, CursorExpand 0, CursorRotate 0;
// one with the newer layout, animated hit images and a cursor ripple.

#include "quillon/draw/scene_vertex.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/scene/spinner_looks.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillon::scene::skin_feedback_test {
namespace {

using quillon::testing::renatus;

constexpr std::uint32_t frame_w = 1280, frame_h = 720;
constexpr double frame_ms = 1000.0 / 60.0;

const char* const julian = "Natic-osu/Skins/~Julian's-Custom-Skin~";
const char* const special = "ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/special-skin";
constexpr std::size_t spinner_index = 588;  // 119719 to 122274 ms

// A sprite of the draw list as its four corners give it.
struct DrawnSprite {
    Point centre;
    float width = 0, height = 0;
    float rotation = 0;  // degrees
    Colour colour;
    float v_top = 0;     // the top edge's texture row, 0..1 of the image
};

// The sprites of one skin image in the batch, in drawing order.
std::vector<DrawnSprite> sprites_of(const DrawBatch& batch, const TextureAtlas& atlas, const OptionalTexture& tex) {
    std::vector<DrawnSprite> out;
    if (!tex) return out;
    const AtlasRegion* r = atlas.region(AtlasKey::skin(tex->key));
    if (!r) return out;
    const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height), eps = 1e-6f;
    auto inside = [&](const SceneVertex& v) {
        return v.aux[0] == mode_value(ShapeMode::Texture) && v.uv[0] >= r->x0 / aw - eps && v.uv[0] <= r->x1 / aw + eps &&
               v.uv[1] >= r->y0 / ah - eps && v.uv[1] <= r->y1 / ah + eps;
    };
    for (std::size_t i = 0; i + 6 <= batch.indices.size(); i += 6) {
        const std::uint32_t n = batch.indices[i];
        if (n + 3 >= batch.vertices.size()) continue;
        const SceneVertex* v = &batch.vertices[n];
        if (!inside(v[0]) || !inside(v[2])) continue;
        const Point p0{v[0].pos[0], v[0].pos[1]}, p1{v[1].pos[0], v[1].pos[1]}, p3{v[3].pos[0], v[3].pos[1]};
        const Point p2{v[2].pos[0], v[2].pos[1]};
        DrawnSprite s;
        s.centre = (p0 + p2) * 0.5f;
        s.width = length(p1 - p0);
        s.height = length(p3 - p0);
        s.rotation = static_cast<float>(std::atan2(p1.y - p0.y, p1.x - p0.x) * 180 / std::numbers::pi);
        s.colour = {v[0].color[0], v[0].color[1], v[0].color[2], v[0].color[3]};
        s.v_top = (v[0].uv[1] * ah - r->y0) / (r->y1 - r->y0);
        out.push_back(s);
    }
    return out;
}

class SkinFrames : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const auto map = lumo::testing::fixture(renatus);
        LUMO_REQUIRE_FIXTURE(map);
        const auto folder = lumo::testing::fixture(GetParam());
        LUMO_REQUIRE_FIXTURE(folder);
        auto loaded = GameModel::load(map, 0, false, false);
        ASSERT_TRUE(loaded) << loaded.error().message();
        model = std::move(*loaded);
        auto s = skin::load_skin(folder);
        ASSERT_TRUE(s) << s.error().message();
        skin.emplace(std::move(*s));
        auto built = build_atlas(std::nullopt, true, static_cast<float>(frame_w) / frame_h, std::nullopt, *skin, 8192,
                                 std::nullopt);
        ASSERT_TRUE(built) << built.error().message();
        atlas = std::move(*built);
        model.apply_combo_colours(*skin, false);
        scene.emplace(model, frame_w, frame_h);
        scene->builtin_skin = false;
        scene->hud_enabled = false;
    }

    // The frames of the second before t at 60 fps, then t itself, the last one with SPINNER_DEBUG
    // as given; returns what that last frame wrote on standard error.
    std::string draw_to(double t, std::optional<std::string> debug = std::nullopt) {
        for (int k = 60; k > 0; --k) draw_at(t - k * frame_ms);
        lumo::testing::ScopedEnv env("SPINNER_DEBUG", debug);
        ::testing::internal::CaptureStderr();
        draw_at(t);
        return ::testing::internal::GetCapturedStderr();
    }
    void draw_at(double t) {
        Snapshot s = model.snapshot_at(t).value_or(Snapshot{});
        s.time = t;
        batch.clear();
        scene->draw(model, {atlas, *skin}, s, batch);
    }
    const SkinDrawCache& cache() const { return *scene->skin_cache; }
    Point cursor_at(double t) const {
        const Snapshot s = model.snapshot_at(t).value_or(Snapshot{});
        return scene->placement.to_target({s.cursor.x, s.cursor.y});
    }
    bool older_layout() const { return std::string_view(GetParam()) == julian; }

    GameModel model;
    std::optional<skin::Skin> skin;
    TextureAtlas atlas;
    std::optional<Scene> scene;
    DrawBatch batch;
};

TEST_P(SkinFrames, SpinnerLayoutAndDebugLine) {
    const std::string quiet = draw_to(120200);
    EXPECT_EQ(quiet.find("SPINNER"), std::string::npos);
    const std::string printed = draw_to(120216.5, "");
    ASSERT_TRUE(scene->skin_cache);
    const SkinDrawCache& c = cache();
    EXPECT_EQ(c.new_style_spinner, !older_layout());
    EXPECT_EQ(scene->counts.spinners, 1u);

    const double k = std::min(frame_w / 640.0, frame_h / 480.0);
    const Point centre{frame_w / 2.0f, static_cast<float>(frame_h / 2.0 + 8 * k)};
    const SpinnerAnim& anim = scene->spinner_anims[spinner_index];
    if (older_layout()) {
        // Background, metre from the bottom, circle turned by the shown angle; no "spinner-top".
        EXPECT_TRUE(sprites_of(batch, atlas, c.spinner_top).empty());
        const auto bg = sprites_of(batch, atlas, c.spinner_background);
        ASSERT_EQ(bg.size(), 1u);
        EXPECT_NEAR(bg[0].width, c.spinner_background->width / c.spinner_background->scale * 0.625 * k, 0.01);
        const auto circle = sprites_of(batch, atlas, c.spinner_circle);
        ASSERT_EQ(circle.size(), 1u);
        EXPECT_NEAR(std::remainder(circle[0].rotation - anim.shown_angle, 360.0), 0.0, 0.01);
        const auto metre = sprites_of(batch, atlas, c.spinner_metre);
        ASSERT_LE(metre.size(), 1u);
        if (!metre.empty()) {
            const double units_high = c.spinner_metre->height / c.spinner_metre->scale;
            const double bottom = centre.y - 211 * k + units_high * 0.625 * k;
            EXPECT_NEAR(metre[0].centre.y + metre[0].height / 2, bottom, 0.01);
            EXPECT_NEAR(metre[0].v_top * units_high, units_high - metre[0].height / (0.625 * k), 0.05);
        }
    } else {
        // The newer layout: "spinner-top" turned by the shown angle and scaled up with progress.
        EXPECT_FALSE(c.spinner_background);
        const auto top = sprites_of(batch, atlas, c.spinner_top);
        ASSERT_EQ(top.size(), 1u);
        const GameObject& o = model.objects[spinner_index];
        const Snapshot snap = *model.snapshot_at(120216.5);
        const auto state = std::find_if(snap.spinners.begin(), snap.spinners.end(),
                                        [](const auto& s) { return s.object == spinner_index; });
        ASSERT_NE(state, snap.spinners.end());
        const double p = spinner_progress(o, *state);
        EXPECT_GT(p, 0.1);
        const double f = 0.8 + 0.2 * (1 - (1 - p) * (1 - p));
        EXPECT_NEAR(top[0].width, c.spinner_top->width / c.spinner_top->scale * 0.625 * k * f, 0.01);
        EXPECT_NEAR(std::remainder(top[0].rotation - anim.shown_angle, 360.0), 0.0, 0.01);
    }

    // The approach circle closes in from 1.86 × to 0.1 × over the spinner's time, and the debug
    // line tells of it; a skin without one prints nothing.
    const GameObject& o = model.objects[spinner_index];
    const double s = 1.86 - 1.76 * (120216.5 - o.start_time) / o.duration;
    if (!c.spinner_approachcircle) {
        EXPECT_EQ(printed, "");
        return;
    }
    const auto ring = sprites_of(batch, atlas, c.spinner_approachcircle);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_NEAR(ring[0].width, c.spinner_approachcircle->width / c.spinner_approachcircle->scale * 0.625 * k * s, 0.01);
    EXPECT_EQ(printed, fmt::format("SPINNER obj=588 t=120216.5 start=119719 end=122274 dur=2555 s={:.3f} alpha=1.00 "
                                   "tex={}x{} adjust={}\n",
                                   s, c.spinner_approachcircle->width, c.spinner_approachcircle->height,
                                   c.spinner_approachcircle->scale));
}

TEST_P(SkinFrames, FollowPointsJudgementsAndCursor) {
    draw_to(30000);
    const SkinDrawCache& c = cache();
    const Scene& sc = *scene;
    // Follow points from the skin's images, turned along their line.
    ASSERT_EQ(c.follow_point.has_value(), older_layout());
    if (c.follow_point) {
        std::size_t drawn = 0;
        for (const auto& frame : c.follow_point->frames) drawn += sprites_of(batch, atlas, frame).size();
        EXPECT_EQ(drawn, sc.counts.follow_points);
        EXPECT_GT(drawn, 0u);
    }
    // Greats show the skin's hit300: a single image pops, an animation plays at scale 1.
    EXPECT_GT(sc.counts.judgements, 0u);
    ASSERT_TRUE(c.judgement_images[3]);
    const auto& hit300 = *c.judgement_images[3];
    EXPECT_EQ(hit300.frames.size() > 1, !older_layout());
    std::size_t bursts = 0;
    for (const auto& frame : hit300.frames) {
        for (const DrawnSprite& s : sprites_of(batch, atlas, frame)) {
            ++bursts;
            const double full = frame.width / frame.scale * sc.placement.osu_scale * model.objects[0].scale;
            if (hit300.frames.size() > 1) {
                EXPECT_NEAR(s.width, full, 0.01);
            }
            EXPECT_LE(s.width, full * 1.1 + 0.01);
            EXPECT_EQ(s.rotation, 0.0f);
        }
    }
    EXPECT_GT(bursts, 0u);

    const Point at = cursor_at(30000);
    if (older_layout()) {
        // cursor@2x at half its pixel size, centred, never turned, and no growth on a press.
        ASSERT_TRUE(c.cursor);
        EXPECT_EQ(c.cursor->scale, 2.0f);
        EXPECT_FALSE(c.cursor_expand);
        EXPECT_FALSE(c.cursor_rotate);
        EXPECT_TRUE(c.cursor_centre);
        const auto cursor = sprites_of(batch, atlas, c.cursor);
        ASSERT_EQ(cursor.size(), 1u);
        EXPECT_NEAR(cursor[0].width, c.cursor->width / 2.0 * sc.placement.scale, 0.01);
        EXPECT_NEAR(cursor[0].centre.x, at.x, 0.01);
        EXPECT_NEAR(cursor[0].centre.y, at.y, 0.01);
        EXPECT_EQ(cursor[0].rotation, 0.0f);
        EXPECT_EQ(sc.cursor_scale, 1.0);
        // Its trail image, one sprite per live point.
        EXPECT_EQ(sprites_of(batch, atlas, c.trail_image).size(), sc.counts.trail_points);
    } else {
        // No cursor image: the built-in cursor.
        EXPECT_FALSE(c.cursor);
        EXPECT_EQ(sc.counts.cursor, 1u);
    }
}

TEST_P(SkinFrames, RipplesAreBuiltInRings) {
    // A ripple image is not among the elements the atlas collects, so even the skin that has
    // "cursor-ripple@2x" draws the built-in rings.
    scene->cursor_ripples = true;
    draw_to(30000);
    EXPECT_FALSE(cache().ripple_image);
    EXPECT_GT(scene->counts.ripples, 0u);
    std::size_t rings = 0;
    for (std::size_t i = 0; i + 6 <= batch.indices.size(); i += 6)
        rings += batch.vertices[batch.indices[i]].aux[0] == mode_value(ShapeMode::Ring);
    EXPECT_GE(rings, scene->counts.ripples);
}

// Every sprite of the font's digits in the batch, left to right.
std::vector<DrawnSprite> digit_sprites(const DrawBatch& batch, const TextureAtlas& atlas, const DigitFont& font) {
    std::vector<DrawnSprite> out;
    for (const OptionalTexture& d : font.digits)
        for (const DrawnSprite& s : sprites_of(batch, atlas, d)) out.push_back(s);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.centre.x < b.centre.x; });
    return out;
}

TEST_P(SkinFrames, RpmAndBonusDigits) {
    const double t = 120216.5;
    draw_to(t);
    const double k = std::min(frame_w / 640.0, frame_h / 480.0);
    const Point centre{frame_w / 2.0f, static_cast<float>(frame_h / 2.0 + 8 * k)};
    const SkinDrawCache& c = cache();
    ASSERT_TRUE(c.spinner_rpm);
    auto rpm_panel = [&] {
        const auto panel = sprites_of(batch, atlas, c.spinner_rpm);
        ASSERT_EQ(panel.size(), 1u);
        // Slid fully up: its top-left corner at (−87, 205) units from the centre.
        EXPECT_NEAR(panel[0].centre.x - panel[0].width / 2, centre.x - 87 * k, 0.01);
        EXPECT_NEAR(panel[0].centre.y - panel[0].height / 2, centre.y + 205 * k, 0.01);
    };
    rpm_panel();
    const SpinnerAnim& anim = scene->spinner_anims[spinner_index];
    if (c.score_font) {
        // The rpm, right-aligned on 80 units right of the centre, at 0.5625 units per pixel.
        const auto& zero = *c.score_font->digits[0];
        const double row = centre.y + 208 * k + 0.28125 * zero.height / zero.scale;
        std::vector<DrawnSprite> digits;
        for (const DrawnSprite& s : digit_sprites(batch, atlas, *c.score_font))
            if (std::abs(s.centre.y - row) < 0.01) digits.push_back(s);
        const std::string rpm = std::to_string(static_cast<std::int64_t>(anim.rpm));
        ASSERT_EQ(digits.size(), rpm.size());
        EXPECT_NEAR(digits.back().centre.x + digits.back().width / 2, centre.x + 80 * k, 0.01);
        EXPECT_NEAR(digits[0].height, zero.height / zero.scale * 0.5625 * k, 0.01);
    }

    // Without the score digits neither the rpm nor the bonus is drawn; "spinner-rpm" still is.
    scene->skin_cache->score_font.reset();
    draw_at(t + frame_ms);
    rpm_panel();
    if (older_layout()) {
        ASSERT_TRUE(skin->legacy());
        const auto font = SkinDrawCache(*build_skin_draw_cache(*skin)).score_font;
        ASSERT_TRUE(font);
        EXPECT_TRUE(digit_sprites(batch, atlas, *font).empty());
    }
}

TEST_P(SkinFrames, BonusDigitsScaleAndPlace) {
    if (!older_layout()) GTEST_SKIP() << "no score digits in this skin";
    const auto first = std::find_if(model.spinner_bonus_marks.begin(), model.spinner_bonus_marks.end(),
                                    [](const auto& m) { return m.object_index == spinner_index; });
    ASSERT_NE(first, model.spinner_bonus_marks.end());
    const double t = first->time + 100;
    draw_to(t);
    const SkinDrawCache& c = cache();
    const SpinnerAnim& anim = scene->spinner_anims[spinner_index];
    const auto look = skin_spinner_bonus(anim, t);
    ASSERT_TRUE(look);
    const double k = std::min(frame_w / 640.0, frame_h / 480.0);
    const Point centre{frame_w / 2.0f, static_cast<float>(frame_h / 2.0 + 8 * k)};
    // Bonus digits centred 88 units below the centre at scale × k; the rpm digits lie below them.
    std::vector<DrawnSprite> bonus;
    for (const DrawnSprite& s : digit_sprites(batch, atlas, *c.score_font))
        if (std::abs(s.centre.y - (centre.y + 88 * k)) < 0.01) bonus.push_back(s);
    const std::string shown = std::to_string(anim.bonus_shown);
    ASSERT_EQ(bonus.size(), shown.size());
    const auto& digit = *c.score_font->digits[static_cast<std::size_t>(shown[0] - '0')];
    EXPECT_NEAR(bonus[0].height, digit.height / digit.scale * look->scale * k, 0.01);
    EXPECT_NEAR((bonus.front().centre.x - bonus.front().width / 2 + bonus.back().centre.x + bonus.back().width / 2) / 2,
                centre.x, 0.01 + std::abs(c.score_font->overlap) * look->scale * k);
    EXPECT_NEAR(bonus[0].colour.a, look->alpha, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Skins, SkinFrames, ::testing::Values(julian, special),
                         [](const auto& info) { return std::string(info.param == julian ? "Julian" : "Special"); });

} // namespace
} // namespace quillon::scene::skin_feedback_test
