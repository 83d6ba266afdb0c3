// The HUD as the scene draws it: the style each element chooses from what a skin folder holds,
// the skin cache's life, the switches, and positions measured from the draw list.

#include "quillon/hud/counter_text.hpp"
#include "quillon/hud/hud.hpp"
#include "quillon/hud/number_font.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/fake_skin_folder.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillon::scene::hud_frame_test {
namespace {

using hud::HudCounts;
using hud::HudStyle;
using quillon::testing::at;
using quillon::testing::folder_skin;

constexpr auto B = HudStyle::Builtin;
constexpr auto L = HudStyle::Legacy;
constexpr auto N = HudStyle::None;

// Counter glyph cells 240 × 240 and 64 skin images, so that every sprite of the HUD lands.
TextureAtlas hud_atlas() {
    TextureAtlas atlas;
    atlas.width = atlas.height = 4096;
    float x = 0;
    auto put = [&](AtlasKey key, float w, float h) {
        atlas.regions[key] = {x, 0, x + w, h};
        x += w;
    };
    for (char c = '0'; c <= '9'; ++c) put(AtlasKey::counter_digit(static_cast<std::uint8_t>(c)), 240, 240);
    for (auto kind : {AtlasKeyKind::CounterDot, AtlasKeyKind::CounterPercent, AtlasKeyKind::CounterX}) put(AtlasKey::of(kind), 240, 240);
    for (std::uint32_t i = 0; i < 64; ++i) put(AtlasKey::skin(i), 8, 8);
    return atlas;
}

// A play of a few frames: score, combo, pp and key counts from 1000 ms on.
GameModel hud_model() {
    GameModel model;
    model.score_timeline = {{1000, 300, 1000, 1.0, 1}, {2000, 600, 2000, 0.98, 2}};
    model.pp_timeline = {{1000, 3.4}, {2000, 7.6}};
    Snapshot s;
    s.time = 0;
    model.snapshots = {s};
    model.key_press_counts = {{1000, 1, 0, 0}};
    return model;
}

std::vector<std::string> with_digits(std::string prefix, std::vector<std::string> images, int skip = -1) {
    for (int d = 0; d < 10; ++d)
        if (d != skip) images.push_back(prefix + "-" + std::to_string(d));
    return images;
}

TEST(HudFrame, StyleOfEachElementFromTheFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> images;
        HudCounts want;
    };
    const std::vector<Case> cases = {
        // Score digits without "scorebar-bg": the skin's counters and pie, the built-in bar.
        {"score digits", with_digits("score", {"scorebar-colour"}), {L, L, L, L, L, B, B}},
        // One digit missing: the score font is absent, and so is the combo font of the same prefix.
        {"a digit missing", with_digits("score", {}, 7), {B, B, B, B, N, B, B}},
        // The skin bar wants both its background and its colour frames.
        {"score bar", {"scorebar-bg", "scorebar-colour"}, {B, B, B, B, N, L, B}},
        {"bar background only", {"scorebar-bg"}, {B, B, B, B, N, B, B}},
        // Either input-overlay image is enough.
        {"overlay key", {"inputoverlay-key"}, {B, B, B, B, N, B, L}},
        {"overlay background", {"inputoverlay-background"}, {B, B, B, B, N, B, L}},
    };
    const GameModel model = hud_model();
    const TextureAtlas atlas = hud_atlas();
    for (const Case& c : cases) {
        const skin::Skin skin = folder_skin(c.images);
        Scene scene(model, 1024, 768);
        DrawBatch batch;
        scene.draw(model, {atlas, skin}, at(1500), batch);
        EXPECT_EQ(scene.counts.hud, c.want) << c.name;
        ASSERT_TRUE(scene.hud.skin_cache) << c.name;

        // force_builtin: every element built-in, the cache neither built nor read.
        Scene forced(model, 1024, 768);
        forced.hud.switches.force_builtin = true;
        forced.draw(model, {atlas, skin}, at(1500), batch);
        EXPECT_EQ(forced.counts.hud, (HudCounts{B, B, B, B, N, B, B})) << c.name;
        EXPECT_FALSE(forced.hud.skin_cache) << c.name;
    }
}

TEST(HudFrame, SkinCacheContents) {
    // Partial score-entry digits still make a font; the score font wants all ten.
    const skin::Skin partial = folder_skin({"scoreentry-0", "scoreentry-3", "score-1"});
    const hud::HudSkinCache c = hud::build_hud_skin_cache(partial);
    ASSERT_TRUE(c.entry_font);
    EXPECT_TRUE(c.entry_font->slots[0] && c.entry_font->slots[3] && !c.entry_font->slots[1]);
    EXPECT_FLOAT_EQ(c.entry_font->overlap, 1.0f);
    EXPECT_FALSE(c.score_font);
    EXPECT_FALSE(c.colour_bar);  // no "scorebar-bg": the colour frames are not even looked up
    EXPECT_FALSE(c.has_marker);

    struct Colours {
        const char* name;
        std::map<std::string, std::string> text;
        std::map<std::string, skin::Colour> colours;
        Colour want;
    };
    for (const Colours& k : {Colours{"absent", {}, {}, {0, 0, 0, 1}},
                             Colours{"not a colour", {{"InputOverlayText", "255,109"}}, {}, {0, 0, 0, 1}},
                             Colours{"a colour", {}, {{"InputOverlayText", {1.0f, 0.5f, 0.25f, 1.0f}}}, {1.0f, 0.5f, 0.25f, 1.0f}}}) {
        EXPECT_EQ(hud::build_hud_skin_cache(folder_skin({}, k.text, k.colours)).overlay_text_colour, k.want) << k.name;
    }

    const hud::HudSkinCache marker = hud::build_hud_skin_cache(folder_skin({"scorebar-bg", "scorebar-marker", "scorebar-colour-0", "scorebar-colour-1"}));
    EXPECT_TRUE(marker.has_marker);
    ASSERT_TRUE(marker.colour_bar);
    EXPECT_EQ(marker.colour_bar->frames.size(), 2u);
}

TEST(HudFrame, SkinChangeRebuildsTheCacheOnTheNextFrame) {
    const GameModel model = hud_model();
    const TextureAtlas atlas = hud_atlas();
    Scene scene(model, 1024, 768);
    DrawBatch batch;
    const skin::Skin first = folder_skin({"inputoverlay-key"});
    scene.draw(model, {atlas, first}, at(1500), batch);
    ASSERT_TRUE(scene.hud.skin_cache);
    EXPECT_TRUE(scene.hud.skin_cache->overlay_key);

    scene.drop_skin_caches();
    EXPECT_FALSE(scene.hud.skin_cache);
    const skin::Skin second = folder_skin(with_digits("score", {}));
    scene.draw(model, {atlas, second}, at(1516), batch);
    ASSERT_TRUE(scene.hud.skin_cache);
    EXPECT_FALSE(scene.hud.skin_cache->overlay_key);
    EXPECT_TRUE(scene.hud.skin_cache->score_font);
    EXPECT_EQ(scene.counts.hud.score, L);
    EXPECT_EQ(scene.counts.hud.input_overlay, B);
}

TEST(HudFrame, SwitchesAndEnvironment) {
    const GameModel model = hud_model();
    const TextureAtlas atlas = hud_atlas();
    const skin::Skin skin = folder_skin(with_digits("score", {}));

    // The HUD off: nothing drawn, no state touched, the cache not built.
    {
        Scene scene(model, 1024, 768);
        scene.hud_enabled = false;
        scene.cursor_enabled = false;
        DrawBatch batch;
        scene.draw(model, {atlas, skin}, at(1500), batch);
        EXPECT_TRUE(batch.vertices.empty());
        EXPECT_EQ(scene.counts.hud, HudCounts{});
        EXPECT_FALSE(scene.hud.skin_cache);
        const hud::HudAnimation& a = scene.hud.animation;
        EXPECT_FALSE(a.counters.legacy_score.started);
        EXPECT_EQ(a.counters.combo_index, 0u);
        EXPECT_EQ(a.builtin_bar.last_update, hud::never);
        EXPECT_EQ(a.legacy_bar.last_update, hud::never);
        EXPECT_FALSE(scene.hud.switches.intro_fill_pending);
        // Turned on again, the first value still shows at once.
        scene.hud_enabled = true;
        scene.draw(model, {atlas, skin}, at(2500), batch);
        EXPECT_EQ(scene.hud.animation.counters.legacy_score.displayed, 600);
    }

    struct Case {
        const char* name;
        std::optional<std::string> no_keys;
        bool overlay_switch;
        bool pp;
        GameModel model;
        HudStyle want_overlay, want_pp;
    };
    GameModel without_pp = hud_model();
    without_pp.pp_timeline.clear();
    const std::vector<Case> cases = {
        {"NO_KEYS unset", std::nullopt, true, true, hud_model(), B, L},
        {"NO_KEYS empty", std::string(), true, true, hud_model(), N, L},
        {"NO_KEYS set", std::string("1"), true, true, hud_model(), N, L},
        {"NO_KEYS not UTF-8", std::string("\xff\xfe"), true, true, hud_model(), B, L},
        {"overlay off", std::nullopt, false, true, hud_model(), N, L},
        {"pp off", std::nullopt, true, false, hud_model(), B, N},
        {"pp on, empty timeline", std::nullopt, true, true, without_pp, B, N},
    };
    for (const Case& c : cases) {
        const lumo::testing::ScopedEnv env("NO_KEYS", c.no_keys);
        Scene scene(c.model, 1024, 768);
        scene.hud.switches.input_overlay = c.overlay_switch;
        scene.pp_enabled = c.pp;
        DrawBatch batch;
        scene.draw(c.model, {atlas, skin}, at(1500), batch);
        EXPECT_EQ(scene.counts.hud.input_overlay, c.want_overlay) << c.name;
        EXPECT_EQ(scene.counts.hud.pp, c.want_pp) << c.name;
    }
}

// The screen rectangles of the sprites of one atlas key, found by their texture corner.
struct Rect {
    float x0, y0, x1, y1;
    Colour colour;
};
std::vector<Rect> sprites_of(const DrawBatch& batch, const TextureAtlas& atlas, const AtlasKey& key) {
    std::vector<Rect> out;
    const AtlasRegion* r = atlas.region(key);
    if (r == nullptr) return out;
    const float u0 = r->x0 / static_cast<float>(atlas.width), v0 = r->y0 / static_cast<float>(atlas.height);
    for (std::size_t i = 0; i + 4 <= batch.vertices.size(); i += 4) {
        const auto& v = batch.vertices[i];
        if (v.uv[0] != u0 || v.uv[1] != v0 || v.aux[0] != 0) continue;
        Rect rect{v.pos[0], v.pos[1], v.pos[0], v.pos[1], {v.color[0], v.color[1], v.color[2], v.color[3]}};
        for (std::size_t k = 1; k < 4; ++k) {
            const auto& p = batch.vertices[i + k].pos;
            rect.x0 = std::min(rect.x0, p[0]);
            rect.y0 = std::min(rect.y0, p[1]);
            rect.x1 = std::max(rect.x1, p[0]);
            rect.y1 = std::max(rect.y1, p[1]);
        }
        out.push_back(rect);
    }
    return out;
}

TEST(HudFrame, BuiltinCountersWhereTheyBelong) {
    const GameModel model = hud_model();
    const TextureAtlas atlas = hud_atlas();
    const skin::Skin skin;
    const float s = 1.875f;  // 1920 × 1440
    Scene scene(model, 1920, 1440);
    scene.hud.switches.classic_score = true;
    scene.pp_enabled = false;
    DrawBatch batch;
    scene.draw(model, {atlas, skin}, at(0), batch);
    // At the start: score "00000000" (8 digits, classic), "100" ".00" "%", "0x".
    const auto zeros = sprites_of(batch, atlas, AtlasKey::counter_digit('0'));
    const auto percents = sprites_of(batch, atlas, AtlasKey::of(AtlasKeyKind::CounterPercent));
    const auto xs = sprites_of(batch, atlas, AtlasKey::of(AtlasKeyKind::CounterX));
    const auto ones = sprites_of(batch, atlas, AtlasKey::counter_digit('1'));
    EXPECT_EQ(zeros.size(), 8u + 2 + 2 + 1);  // score, accuracy's whole and decimals, combo
    EXPECT_EQ(ones.size(), 1u);
    ASSERT_EQ(percents.size(), 1u);
    ASSERT_EQ(xs.size(), 1u);
    const float h = 22.25f * s, k = h / 178;
    // "%" ends at W - 20 s (its cell is drawn at the pen from W - 20 s - (240 - 2) k).
    EXPECT_NEAR(percents[0].x0, 1920 - 20 * s - 238 * k, 1e-3);
    EXPECT_NEAR(percents[0].y0, 20 * s, 1e-3);
    // The score's eight digits: centred on y = 65 s, the last cell ending at 250 s + 32 h / 178.
    float score_right = 0;
    for (const Rect& r : zeros)
        if (std::abs((r.y0 + r.y1) / 2 - 65 * s) < 1e-3) score_right = std::max(score_right, r.x1);
    EXPECT_NEAR(score_right, 250 * s + 32 * k + 1 * k, 1e-3);  // a digit's 240 wide in a 238 cell
    // "0x" starts at 36 s, centred on y = 682.5 s.
    const float ch = 28.925f * s;
    EXPECT_NEAR((xs[0].y0 + xs[0].y1) / 2, 682.5f * s, 1e-3);
    EXPECT_NEAR(xs[0].x0, 36 * s + 238 * ch / 178, 1e-3);
}

TEST(HudFrame, LegacyInputOverlay) {
    // "inputoverlay-key" (Skin(0)) without a background, and score-entry digits (Skin(1 + d)).
    const skin::Skin skin = folder_skin(with_digits("scoreentry", {"inputoverlay-key"}));
    NoSkinTextures no_skin;
    auto built = build_atlas(std::nullopt, true, 4.0f / 3.0f, std::nullopt, no_skin, 8192, std::nullopt);
    ASSERT_TRUE(built) << built.error().message();
    TextureAtlas atlas = std::move(*built);
    for (std::uint32_t i = 0; i < 11; ++i) atlas.regions[AtlasKey::skin(i)] = {static_cast<float>(i * 32), 0, static_cast<float>(i * 32 + 32), 32};

    GameModel model = hud_model();
    Snapshot rest, pressed;
    pressed.time = 1000;
    pressed.key1 = true;
    rest.time = 1100;
    model.snapshots = {Snapshot{}, pressed, rest};
    model.key_press_counts = {{1000, 1, 0, 0}};
    Scene scene(model, 1024, 768);
    DrawBatch batch;
    const Colour black{0, 0, 0, 1};
    auto black_quads = [&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 4 <= batch.vertices.size(); i += 4) {
            const auto& c = batch.vertices[i].color;
            n += c == std::array<float, 4>{black.r, black.g, black.b, black.a};
        }
        return n;
    };
    auto draw = [&](double t) {
        batch.clear();
        scene.draw(model, {atlas, skin}, at(t), batch);
    };
    // Before the first press: the three letters in InputOverlayText's colour, black by default.
    draw(500);
    EXPECT_EQ(scene.counts.hud.input_overlay, L);
    EXPECT_EQ(black_quads(), 3u);
    EXPECT_TRUE(sprites_of(batch, atlas, AtlasKey::skin(2)).empty());
    const auto keys = sprites_of(batch, atlas, AtlasKey::skin(0));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].colour, (Colour{1, 1, 1, 1}));
    // Held: the first key tinted, its count "1" from the entry font centred on it, letters on the others.
    draw(1050);
    const auto held = sprites_of(batch, atlas, AtlasKey::skin(0));
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0].colour, (Colour{1.0f, 0.87058824f, 0.0f, 1.0f}));
    const auto one = sprites_of(batch, atlas, AtlasKey::skin(2));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].colour, black);
    const float key_x = 1024 - 24.5f, key_y = 768 / 2 - 64 + 30;
    EXPECT_NEAR((one[0].x0 + one[0].x1) / 2, key_x + 0.5f, 1e-3);  // the width less the overlap, centred
    EXPECT_NEAR(one[0].y1, key_y + 15, 1e-3);  // the bottom half the font's height under the centre
    EXPECT_EQ(black_quads(), 3u);
    // Released, the count stays: the key was pressed once.
    draw(1500);
    EXPECT_EQ(sprites_of(batch, atlas, AtlasKey::skin(2)).size(), 1u);
    EXPECT_EQ(sprites_of(batch, atlas, AtlasKey::skin(0))[0].colour, (Colour{1, 1, 1, 1}));
}

// A real skin folder: its score digits (@2x), comma, dot, percent and x, no "scorebar-bg", no
// input-overlay images.
TEST(HudFrame, JuliansCustomSkin) {
    const auto folder = lumo::testing::fixture("Natic-osu/Skins/~Julian's-Custom-Skin~");
    LUMO_REQUIRE_FIXTURE(folder);
    const auto map = lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Soleily - Renatus (Gamu) [Insane].osu");
    LUMO_REQUIRE_FIXTURE(map);
    auto loaded = skin::load_skin(folder);
    ASSERT_TRUE(loaded) << loaded.error().message();
    skin::Skin& skin = *loaded;
    auto atlas = build_atlas(std::nullopt, true, 4.0f / 3.0f, std::nullopt, skin, 8192, std::nullopt);
    ASSERT_TRUE(atlas) << atlas.error().message();
    auto model = GameModel::load(map, 0, false, false);
    ASSERT_TRUE(model) << model.error().message();
    model->pp_timeline = {{0, 12.0}};  // the fixture play is built without pp

    Scene scene(*model, 1024, 768);
    DrawBatch batch;
    scene.draw(*model, {*atlas, skin}, at(30000), batch);
    EXPECT_EQ(scene.counts.hud, (HudCounts{L, L, L, L, L, B, B}));
    ASSERT_TRUE(scene.hud.skin_cache);
    const hud::HudSkinCache& cache = *scene.hud.skin_cache;
    EXPECT_EQ(cache.overlay_text_colour, (Colour{1.0f, 109.0f / 255, 124.0f / 255, 1}));
    ASSERT_TRUE(cache.score_font);
    const hud::SkinNumberFont& font = *cache.score_font;
    EXPECT_FLOAT_EQ(font.overlap, 2.0f);
    for (std::size_t i = 0; i < hud::number_slots; ++i) EXPECT_TRUE(font.slots[i]) << i;
    EXPECT_FLOAT_EQ(hud::number_font_height(font), 37.5f);  // 75 pixels at double resolution

    // The score hangs from the top edge, right-aligned at W - 10 s: every digit is 25.5 units wide
    // on a pitch of 25.5 - 2, so the last one ends 2 units (scaled) past the anchor.
    std::vector<Rect> digits;
    for (std::size_t d = 0; d < 10; ++d) {
        auto rects = sprites_of(batch, *atlas, AtlasKey::skin(font.slots[d]->key));
        digits.insert(digits.end(), rects.begin(), rects.end());
    }
    const float scale = 0.96f;
    float right = 0, score_bottom = 0, accuracy_bottom = 0;
    for (const Rect& r : digits) {
        if (r.y0 <= 0.001f) {
            right = std::max(right, r.x1);
            score_bottom = r.y1;
        } else if (r.y1 < 200) {  // not the combo at the bottom
            accuracy_bottom = r.y1;
        }
    }
    EXPECT_NEAR(right, 1024 - 10 + 2 * scale, 1e-3);
    EXPECT_NEAR(score_bottom, 0.96f * 37.5f, 1e-3);
    // The accuracy directly under it, at 0.6 of its scale.
    EXPECT_NEAR(accuracy_bottom, 0.96f * 37.5f + 9 + 0.576f * 37.5f, 1e-3);
    EXPECT_DOUBLE_EQ(scene.hud.animation.counters.score_height, 0.96 * 37.5);
    // The combo's "x" image is drawn with the combo font too (prefix "score").
    EXPECT_FALSE(sprites_of(batch, *atlas, AtlasKey::skin(font.slots[13]->key)).empty());
}

} // namespace
} // namespace quillon::scene::hud_frame_test
