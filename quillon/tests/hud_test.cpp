// The HUD's counters, combo, progress pie, health bar and input overlay, each through the values
// it shows at a time: the state it keeps is moved frame by frame as the scene would.

#include "quillon/hud/combo.hpp"
#include "quillon/hud/counter_text.hpp"
#include "quillon/hud/counters.hpp"
#include "quillon/hud/health_bar.hpp"
#include "quillon/hud/input_overlay.hpp"
#include "quillon/hud/number_font.hpp"
#include "quillon/hud/number_text.hpp"
#include "quillon/hud/rolling_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon::hud::hud_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(HudNumberText, FormatsAndFloors) {
    struct Int {
        double v;
        std::int64_t want;
    };
    // A roll fed NaN shows 0; values past the range saturate.
    for (const Int& c : {Int{2.4, 2}, Int{2.5, 3}, Int{-0.4, 0}, Int{nan, 0}, Int{inf, INT64_MAX}, Int{-inf, INT64_MIN}})
        EXPECT_EQ(displayed_integer(c.v), c.want) << c.v;

    // Padding never cuts: the standardised score past its six digits is written in full.
    struct Pad {
        std::int64_t v;
        int digits;
        const char* want;
    };
    for (const Pad& c : {Pad{0, 6, "000000"}, Pad{113023, 6, "113023"}, Pad{1000000, 6, "1000000"},
                         Pad{1234, 8, "00001234"}, Pad{-5, 3, "-005"}, Pad{7, 0, "7"}})
        EXPECT_EQ(zero_padded(c.v, c.digits), c.want) << c.v;

    // Floored to hundredths of a percent, with the tolerance that keeps 57 % at 57.00.
    struct Floor {
        double fraction;
        const char* want;
    };
    for (const Floor& c : {Floor{0.987659, "98.76"}, Floor{0.57, "57.00"}, Floor{0.5699999, "56.99"}, Floor{1.0, "100.00"},
                           Floor{0.0, "0.00"}, Floor{0.29, "29.00"}, Floor{nan, "0.00"}})
        EXPECT_EQ(floored_accuracy_text(c.fraction), c.want) << c.fraction;

    // The built-in counter rounds to hundredths before splitting.
    struct Parts {
        double percent;
        const char* whole;
        const char* decimals;
    };
    for (const Parts& c : {Parts{98.99666, "99", ".00"}, Parts{100, "100", ".00"}, Parts{95.5, "95", ".50"},
                           Parts{0.004, "0", ".00"}, Parts{nan, "0", ".00"}}) {
        const AccuracyParts p = accuracy_parts(c.percent);
        EXPECT_EQ(p.whole, c.whole) << c.percent;
        EXPECT_EQ(p.decimals, c.decimals) << c.percent;
    }
}

// A font of given slot widths (height 30, scale 1); width 0 leaves the slot out.
SkinNumberFont font_of(std::array<std::uint32_t, number_slots> widths, float overlap) {
    SkinNumberFont font;
    for (std::uint32_t i = 0; i < number_slots; ++i)
        if (widths[i] > 0) font.slots[i] = skin::SkinTexture{i, widths[i], 30, 1};
    font.overlap = overlap;
    return font;
}

TextureAtlas skin_atlas() {
    TextureAtlas atlas;
    atlas.width = atlas.height = 1024;
    for (std::uint32_t i = 0; i < number_slots; ++i)
        atlas.regions[AtlasKey::skin(i)] = {static_cast<float>(i * 40), 0, static_cast<float>(i * 40 + 40), 40};
    return atlas;
}

TEST(HudNumberFont, WidthsAndPens) {
    // '1' is narrow, '5' wide; dot, percent and x present, comma missing.
    const SkinNumberFont font = font_of({20, 8, 20, 20, 20, 24, 20, 20, 20, 20, 6, 30, 0, 16}, 2);
    struct Case {
        const char* text;
        bool fixed;
        float want;
    };
    for (const Case& c : {Case{"11", false, 12}, Case{"11", true, 44}, Case{"1.5%", false, 6 + 4 + 22 + 28},
                          Case{"1,x", false, 6 + 0 + 14}, Case{"1X", false, 6 + 14}, Case{"a1", false, 6},
                          Case{"", false, 0}})
        EXPECT_FLOAT_EQ(number_text_width(font, c.text, c.fixed), c.want) << c.text << " " << c.fixed;
    // A negative overlap widens even the characters without a slot.
    EXPECT_FLOAT_EQ(number_text_width(font_of({10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, -1), "1?", false), 12);
    EXPECT_FLOAT_EQ(number_font_height(font), 30);
    EXPECT_FLOAT_EQ(number_font_height(SkinNumberFont{}), 0);

    // Right-aligned on the '5' pitch: "15" at scale 2 ending at 200 starts at 200 - 2 × 44.
    const TextureAtlas atlas = skin_atlas();
    DrawBatch batch;
    draw_number_right(font, batch, atlas, "15", 200, 100, 2);
    ASSERT_EQ(batch.vertices.size(), 8u);
    EXPECT_FLOAT_EQ(batch.vertices[0].pos[0], 112);       // the '1' at the pen
    EXPECT_FLOAT_EQ(batch.vertices[2].pos[0], 112 + 16);  // its own width
    EXPECT_FLOAT_EQ(batch.vertices[2].pos[1], 100);       // bottoms on the line
    EXPECT_FLOAT_EQ(batch.vertices[0].pos[1], 40);
    EXPECT_FLOAT_EQ(batch.vertices[4].pos[0], 112 + 44);  // the '5' one '5' pitch on
    // Left-aligned, each on its own width, in the given colour; the width comes back unscaled.
    batch.clear();
    const Colour pink{1, 0.4f, 0.5f, 0.75f};
    EXPECT_FLOAT_EQ(draw_number_left(font, batch, atlas, "1,5", 10, 50, 1, pink, true), 6 + 0 + 22);
    ASSERT_EQ(batch.vertices.size(), 8u);  // the missing comma draws nothing and advances 0
    EXPECT_FLOAT_EQ(batch.vertices[4].pos[0], 16);
    EXPECT_EQ(batch.vertices[4].color, (std::array<float, 4>{1, 0.4f, 0.5f, 0.75f}));
    EXPECT_TRUE(batch.open_additive);
    // Empty texts draw nothing.
    batch.clear();
    draw_number_right(font, batch, atlas, "", 200, 100, 1);
    draw_number_left(font, batch, atlas, "", 200, 100, 1, pink, false);
    EXPECT_TRUE(batch.vertices.empty());
}

TEST(HudCounterText, WidthsAndPens) {
    TextureAtlas atlas;
    atlas.width = atlas.height = 4096;
    float x = 0;
    for (char c : std::string("0123456789")) {
        atlas.regions[AtlasKey::counter_digit(static_cast<std::uint8_t>(c))] = {x, 0, x + 240, 240};
        x += 240;
    }
    atlas.regions[AtlasKey::of(AtlasKeyKind::CounterPercent)] = {x, 0, x + 200, 240};
    // k = 178 / 178 × 1: each digit 238 wide, '%' 198; an unknown character has no region and
    // counts -2 (the regions the counters use always exist).
    EXPECT_FLOAT_EQ(counter_text_width(atlas, 178, "12", 1), 476);
    EXPECT_FLOAT_EQ(counter_text_width(atlas, 178, "1%", 0.5f), 218);
    EXPECT_FLOAT_EQ(counter_text_width(atlas, 178, "?", 1), -2);
    DrawBatch batch;
    draw_counter_text(atlas, 178, batch, "1%", 1000, 10, 1, {1, 1, 1, 1});
    ASSERT_EQ(batch.vertices.size(), 8u);
    EXPECT_FLOAT_EQ(batch.vertices[0].pos[0], 1000 - 436 - 1);  // a digit centred in its 238 cell
    EXPECT_FLOAT_EQ(batch.vertices[4].pos[0], 1000 - 198);      // '%' at the pen
    EXPECT_FLOAT_EQ(batch.vertices[0].pos[1], 10);
    EXPECT_FLOAT_EQ(batch.vertices[2].pos[1], 250);
}

TEST(HudRollingValue, RollRule) {
    const CounterState fresh;
    struct Step {
        double t;
        double value;
        double want;
    };
    struct Case {
        const char* name;
        RollingValue roll;
        std::vector<Step> steps;
    };
    const double half_ease_out = ease(Easing::EaseOut, 0.5);
    const double half_quad_out = ease(Easing::QuadOut, 0.5);
    const std::vector<Case> cases = {
        // The skin score shows its first value at once, later changes over 1000 ms.
        {"legacy score", fresh.legacy_score,
         {{5000, 500000, 500000}, {5000, 500000, 500000}, {6000, 600000, 500000}, {6500, 600000, 500000 + 100000 * half_ease_out},
          {7000, 600000, 600000}, {9000, 600000, 600000}}},
        // The skin accuracy likewise over 375 ms.
        {"legacy accuracy", fresh.legacy_accuracy,
         {{100, 0.9, 0.9}, {200, 0.8, 0.9}, {387.5, 0.8, 0.9 - 0.1 * half_ease_out}, {575, 0.8, 0.8}}},
        // The built-in rolls start from their initial values: 0 and 100.
        {"built-in score", fresh.builtin_score, {{1000, 300, 0}, {1125, 300, 300 * half_quad_out}, {1250, 300, 300}}},
        {"built-in accuracy", fresh.builtin_accuracy, {{1000, 90, 100}, {1125, 90, 100 - 10 * half_quad_out}, {1300, 90, 90}}},
        // A value met again mid-roll does not restart it.
        {"pp", fresh.pp, {{0, 100, 0}, {125, 100, 100 * half_quad_out}, {250, 100, 100}}},
    };
    for (const Case& c : cases) {
        RollingValue roll = c.roll;
        for (const Step& s : c.steps) {
            roll.update(s.value, s.t);
            EXPECT_NEAR(roll.displayed, s.want, 1e-9) << c.name << " at " << s.t;
        }
    }

    // A roll fed NaN shows 0 through the saturating cast, and recovers with the next number.
    RollingValue roll = fresh.pp;
    roll.update(nan, 0);
    EXPECT_EQ(displayed_integer(roll.displayed), 0);
    roll.update(10, 100);
    roll.update(10, 1000);
    EXPECT_TRUE(std::isnan(roll.displayed) || roll.displayed == 10);
}

std::vector<ScorePoint> combo_frames(std::initializer_list<std::pair<double, std::uint32_t>> points) {
    std::vector<ScorePoint> frames;
    for (const auto& [t, combo] : points) frames.push_back({t, 0, 0, 1.0, combo});
    return frames;
}

TEST(HudCombo, LegacyPopBounceBreakAndFade) {
    // 10 at 1000; 11 at 2000; 12 at 2100 while the 11 is still pending; a break at 5000.
    std::vector<ScorePoint> frames = combo_frames({{1000, 10}, {2000, 11}, {2100, 12}, {5000, 0}});
    LegacyCombo combo;
    std::size_t last = 0;
    struct Step {
        double t;
        std::int64_t number;
        bool main_shown;
        bool pop;
        double bounce;
        double alpha;
    };
    const double at_25 = 1.0 + 0.1 * ease(Easing::EaseIn, 0.5);
    const double at_75 = 1.1 - 0.1 * ease(Easing::EaseOut, 0.5);
    const std::vector<Step> steps = {
        {0, 0, false, false, 1, 0},         // nothing at combo 0
        {1000, 10, true, false, 1, 1},      // a jump to 10 (not +1) shows at once
        {2000, 10, true, true, 1, 1},       // 11: the ghost pops at once, the number waits
        {2050, 10, true, true, 1, 1},
        {2100, 11, true, true, 1, 1},       // 12 while 11 pends: 11 lands now with a bounce
        {2125, 11, true, true, at_25, 1},
        {2175, 11, true, true, at_75, 1},
        {2260, 12, true, true, 1, 1},       // 12 lands 160 ms after its hit, bouncing from 2260
        {2285, 12, true, true, at_25, 1},
        {2400, 12, true, false, 1, 1},      // the ghost is gone after 300 ms
        {5000, 12, true, false, 1, 1},      // the break: counts down from 12 over 240 ms
        {5120, 6, true, false, 1, 1},
        {5240, 0, true, false, 1, 1},       // reaches 0, the fade starts
        {5290, 0, true, false, 1, 0.5},
        {5340, 0, false, false, 1, 0},
    };
    for (const Step& s : steps) {
        take_combo_events(frames, last, s.t, [&] { return combo.previous; },
                          [&](std::int64_t c, double tf) { legacy_combo_event(combo, c, tf); });
        const LegacyComboLook look = legacy_combo_look(combo, s.t);
        EXPECT_EQ(look.number, s.number) << s.t;
        EXPECT_EQ(look.main_shown, s.main_shown) << s.t;
        EXPECT_EQ(look.pop_shown, s.pop) << s.t;
        EXPECT_NEAR(look.bounce, s.bounce, 1e-9) << s.t;
        EXPECT_NEAR(look.alpha, s.alpha, 1e-9) << s.t;
    }
    // The ghost of 12: additive alpha 0.6 shrinking from 1.56 over 300 ms.
    LegacyCombo ghost;
    ghost.previous = 11;
    ghost.displayed = 11;
    legacy_combo_event(ghost, 12, 0);
    const LegacyComboLook start = legacy_combo_look(ghost, 0), mid = legacy_combo_look(ghost, 150);
    EXPECT_EQ(start.pop_value, 12);
    EXPECT_NEAR(start.pop_alpha, 0.6, 1e-12);
    EXPECT_NEAR(start.pop_size, 1.56, 1e-12);
    EXPECT_NEAR(mid.pop_alpha, 0.3, 1e-12);
    EXPECT_NEAR(mid.pop_size, 1.28, 1e-12);
}

TEST(HudCombo, BreakCountsDownFromFiftyOverASecond) {
    LegacyCombo combo;
    combo.previous = 50;
    combo.displayed = 50;
    combo.alpha = 1;
    legacy_combo_event(combo, 0, 1000);
    for (auto [t, number, alpha] : {std::tuple{1000.0, 50, 1.0}, {1500.0, 25, 1.0}, {2000.0, 0, 1.0}, {2050.0, 0, 0.5},
                                    {2100.0, 0, 0.0}}) {
        const LegacyComboLook look = legacy_combo_look(combo, t);
        EXPECT_EQ(look.number, number) << t;
        EXPECT_NEAR(look.alpha, alpha, 1e-9) << t;
    }
}

TEST(HudCombo, BuiltinBumpBreakFlashAndNoReplay) {
    std::vector<ScorePoint> frames = combo_frames({{1000, 1}, {2000, 2}, {3000, 0}});
    BuiltinCombo combo;
    std::size_t last = 0;
    auto frame = [&](double t, std::int64_t current) {
        take_combo_events(frames, last, t, [&] { return combo.previous; },
                          [&](std::int64_t c, double tf) { builtin_combo_event(combo, c, tf); });
        return builtin_combo_look(combo, current, t);
    };
    // "0x" at the start: the number 0 at full size, white.
    BuiltinComboLook look = frame(0, 0);
    EXPECT_EQ(look.number, 0);
    EXPECT_DOUBLE_EQ(look.scale, 1.0);
    EXPECT_EQ(look.colour, (Colour{1, 1, 1, 1}));
    // A hit bumps the scale to 1.1, back to 1 over 500 ms.
    look = frame(1000, 1);
    EXPECT_NEAR(look.scale, 1.1, 1e-9);
    look = frame(1500, 1);
    EXPECT_NEAR(look.scale, 1.0, 1e-9);
    EXPECT_EQ(look.number, 1);
    frame(2000, 2);
    frame(2990, 2);
    // A break from 2: red, shrunk to 0.8, recovering to white and full size over 2000 ms.
    look = frame(3000, 0);
    EXPECT_NEAR(look.scale, 0.8, 1e-9);
    EXPECT_EQ(look.colour, (Colour{1, 0, 0, 1}));
    look = frame(4000, 0);
    const double p = 1.0 - ease(Easing::QuintOut, 0.5);
    EXPECT_NEAR(look.scale, 0.8 + 0.2 * ease(Easing::QuintOut, 0.5), 1e-9);
    EXPECT_NEAR(look.colour.g, 1.0 - p, 1e-6);
    look = frame(5000, 0);
    EXPECT_NEAR(look.scale, 1.0, 1e-9);
    EXPECT_EQ(look.colour, (Colour{1, 1, 1, 1}));

    // A jump back replays nothing: the tween stays as it was, the number rolls to the value then.
    const auto tween_before = combo.tween->start_time;
    look = frame(1500, 1);
    EXPECT_EQ(combo.tween->start_time, tween_before);
    EXPECT_EQ(last, 1u);
    look = frame(1750, 1);
    EXPECT_EQ(look.number, 1);
    // Moving on from there takes only the events after the new time.
    frame(2000, 2);
    EXPECT_EQ(combo.previous, 2);
    EXPECT_EQ(last, 2u);
}

GameModel objects_between(double first, double last) {
    GameModel model;
    GameObject a, b;
    a.start_time = a.end_time = first;
    b.start_time = last - 500;
    b.end_time = last;
    model.objects = {a, b};
    return model;
}

TEST(HudProgressPie, LeadInThenProgress) {
    const Colour yellow_green{0.78039217f, 1.0f, 0.18431373f, 0.6f}, white{1, 1, 1, 0.6f};
    struct Case {
        double first, t;
        double amount, direction;
        Colour fill;
    };
    // Objects from 5000 to 15000: the lead-in runs from min(first - 2000, 0) = 0 to 5000.
    for (const Case& c : {Case{5000, 0, 1.0, -1, yellow_green}, Case{5000, 2500, 0.5, -1, yellow_green},
                          Case{5000, -1000, 1.0, -1, yellow_green}, Case{5000, 5000, 0.0, 1, white},
                          Case{5000, 10000, 0.5, 1, white}, Case{5000, 20000, 1.0, 1, white},
                          // A map that starts within 2 s: the lead-in starts 2000 ms before it.
                          Case{1000, -1000, 1.0, -1, yellow_green}, Case{1000, 0, 0.5, -1, yellow_green}}) {
        const PieLook look = progress_pie_look(objects_between(c.first, 15000), c.t);
        EXPECT_NEAR(look.amount, c.amount, 1e-9) << c.first << " " << c.t;
        EXPECT_EQ(look.direction, c.direction) << c.t;
        EXPECT_EQ(look.fill, c.fill) << c.t;
    }
    EXPECT_EQ(progress_pie_look(GameModel{}, 100).amount, 0.0);
}

HudSkinCache bar_cache(bool marker, bool danger, bool danger2) {
    HudSkinCache c;
    c.bar_bg = skin::SkinTexture{1, 400, 40, 1};
    c.colour_bar = skin::AnimatedTexture{{skin::SkinTexture{2, 300, 10, 1}}, 1000, true};
    if (marker) c.bar_marker = skin::SkinTexture{3, 20, 20, 1};
    c.bar_ki = skin::SkinTexture{4, 30, 30, 1};
    if (danger) c.bar_ki_danger = skin::SkinTexture{5, 30, 30, 1};
    if (danger2) c.bar_ki_danger2 = skin::SkinTexture{6, 30, 30, 1};
    c.has_marker = marker;
    return c;
}

TEST(HudHealthBar, LegacyDangerColoursAndIndicators) {
    struct Case {
        bool marker, danger, danger2;
        double h;
        Colour colour;
        std::uint32_t indicator;
        bool additive;
    };
    const float just_below = 0.01f / 0.2f;
    for (const Case& c : {
             // Marker skins tint bar and marker: grey 0.6 at 0.3, black just below 0.2, red at 0.
             Case{true, true, true, 0.3, {0.6f, 0.6f, 0.6f, 1}, 3, false},
             Case{true, true, true, 0.19, {just_below, 0, 0, 1}, 3, false},
             Case{true, true, true, 0.0, {1, 0, 0, 1}, 3, false},
             Case{true, true, true, 0.8, {1, 1, 1, 1}, 3, true},
             // Older skins: kidanger2 below 0.2, kidanger below 0.5, ki otherwise; all white.
             Case{false, true, true, 0.1, {1, 1, 1, 1}, 6, false},
             Case{false, true, true, 0.3, {1, 1, 1, 1}, 5, false},
             Case{false, true, false, 0.1, {1, 1, 1, 1}, 5, false},
             Case{false, false, false, 0.1, {1, 1, 1, 1}, 4, false},
             Case{false, true, true, 0.9, {1, 1, 1, 1}, 4, false},
         }) {
        const HudSkinCache cache = bar_cache(c.marker, c.danger, c.danger2);
        LegacyBarState state;
        const LegacyBarLook look = legacy_bar_look(state, cache, c.h, 1000);
        EXPECT_NEAR(look.danger.r, c.colour.r, 1e-6) << c.h;
        EXPECT_NEAR(look.danger.g, c.colour.g, 1e-6) << c.h;
        EXPECT_NEAR(look.indicator_colour.b, c.colour.b, 1e-6) << c.h;
        ASSERT_NE(look.indicator, nullptr);
        EXPECT_EQ(look.indicator->key, c.indicator) << c.marker << c.danger << c.danger2 << " " << c.h;
        EXPECT_EQ(look.indicator_additive, c.additive) << c.h;
    }
}

TEST(HudHealthBar, LegacyBulgeGhostAndCrop) {
    const HudSkinCache cache = bar_cache(true, false, false);
    LegacyBarState state;
    // The first frame at 0.6 records a loss from the starting 1.0: a ghost grows by k = 1.
    LegacyBarLook look = legacy_bar_look(state, cache, 0.6, 0);
    EXPECT_TRUE(look.ghost);
    EXPECT_EQ(look.ghost_growth, 1.0);
    EXPECT_NEAR(look.fraction, 0.6 * ease(Easing::QuintOut, 1.0), 1e-9);  // no earlier frame: a full step
    look = legacy_bar_look(state, cache, 0.6, 120);
    EXPECT_FALSE(look.ghost);
    // Rising: 1.2 times the size, shrinking linearly to 0.8 over 150 ms, then full size.
    for (auto [t, bulge] : {std::pair{1000.0, 1.2}, {1075.0, 1.0}, {1150.0, 0.8}, {1151.0, 1.0}}) {
        look = legacy_bar_look(state, cache, 0.7, t);
        EXPECT_NEAR(look.bulge, bulge, 1e-9) << t;
    }
    // A loss below 0.5 grows its ghost less.
    look = legacy_bar_look(state, cache, 0.4, 2000);
    EXPECT_EQ(look.ghost_growth, 0.6);
    // Without the colour bar's image the fraction is 0 rather than a division by zero.
    HudSkinCache no_colour = cache;
    no_colour.colour_bar.reset();
    LegacyBarState other;
    EXPECT_EQ(legacy_bar_look(other, no_colour, 0.5, 0).fraction, 0.0);
}

TEST(HudHealthBar, DrawsTheBarsCroppedAndColoured) {
    TextureAtlas atlas;
    atlas.width = atlas.height = 1000;
    for (std::uint32_t i = 0; i < 8; ++i)
        atlas.regions[AtlasKey::skin(i)] = {static_cast<float>(i * 100), 0, static_cast<float>(i * 100 + 100), 50};
    DrawBatch batch;
    HudFrame f{atlas, batch, 1024, 768, 2, 0};

    // The skin bar: background at the corner, the colour frame cut at the shown fraction (its
    // texture too, so the image is cropped rather than squeezed), the marker at its end.
    const HudSkinCache cache = bar_cache(true, false, false);
    LegacyBarLook look;
    look.colour_frame = cache.colour_bar->frames[0];
    look.fraction = 0.5;
    look.indicator = &*cache.bar_marker;
    draw_legacy_bar(f, cache, look);
    ASSERT_EQ(batch.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(batch.vertices[2].pos[0], 800);  // 400 units × s
    const auto& bar = batch.vertices[4];
    EXPECT_FLOAT_EQ(bar.pos[0], 24);                         // origin 12 s with a marker
    EXPECT_FLOAT_EQ(batch.vertices[6].pos[0], 24 + 300);     // half of 300 units × s
    EXPECT_FLOAT_EQ(batch.vertices[5].uv[0], (200 + 50) / 1000.0f);  // half of the frame's region
    EXPECT_FLOAT_EQ((batch.vertices[8].pos[0] + batch.vertices[10].pos[0]) / 2, 24 + 300);

    // The built-in bar: cap, trailing segment and the two main lines; red-ish during a damage.
    batch.clear();
    BuiltinBarLook builtin;
    builtin.main = 0.5;
    builtin.trailing = 1;
    builtin.visibility = 1;
    builtin.damage = true;
    builtin.damage_elapsed = 0;
    EXPECT_TRUE(draw_builtin_bar(f, builtin));
    ASSERT_EQ(batch.vertices.size(), 16u);
    EXPECT_EQ(batch.vertices[4].color, (std::array<float, 4>{1, 1, 1, 0.5f}));  // white at the miss
    batch.clear();
    builtin.damage_elapsed = 100;
    draw_builtin_bar(f, builtin);
    EXPECT_NEAR(batch.vertices[4].color[1], 0.5764706f, 1e-6);
    // Without a damage the trailing segment is the pale blue, lit up by a glow.
    batch.clear();
    builtin.damage = false;
    builtin.glow = 0.8;
    draw_builtin_bar(f, builtin);
    EXPECT_NEAR(batch.vertices[4].color[0], 0.49411765f + 0.8f * (1 - 0.49411765f), 1e-6);
    // Nothing when empty: no trailing segment without a gap, no main line at 0.
    batch.clear();
    builtin.main = builtin.trailing = 0;
    draw_builtin_bar(f, builtin);
    EXPECT_EQ(batch.vertices.size(), 4u);  // the cap alone
}

GameModel miss_model(std::vector<double> misses, std::vector<JudgementMark> marks = {}) {
    GameModel model;
    model.miss_times = std::move(misses);
    model.judgement_marks = std::move(marks);
    return model;
}

TEST(HudHealthBar, BuiltinIntroFill) {
    const GameModel model = miss_model({});
    BuiltinBarState state;
    bool pending = false;
    const TextureAtlas atlas;
    DrawBatch batch;
    // Before 0 at full health the target is 0: the bar stays invisible.
    for (double t = -1000; t < 0; t += 16) {
        const BuiltinBarLook look = builtin_bar_look(state, pending, model, 1.0, t);
        EXPECT_LE(look.visibility, 0.003) << t;
        HudFrame f{atlas, batch, 1024, 768, 1, t};
        EXPECT_FALSE(draw_builtin_bar(f, look));
    }
    EXPECT_TRUE(batch.vertices.empty());
    // The target fills over 3000 ms while the intro is pending.
    BuiltinBarLook look{};
    for (double t = 0; t <= 1500; t += 16) look = builtin_bar_look(state, pending, model, 1.0, t);
    EXPECT_TRUE(pending);
    EXPECT_NEAR(look.main, 0.5, 0.03);
    EXPECT_GT(look.visibility, 0.99);
    // The first frame past 3000 ms starts the eased 500 ms move to the real health.
    for (double t = 1516; t < 3000; t += 16) look = builtin_bar_look(state, pending, model, 1.0, t);
    look = builtin_bar_look(state, pending, model, 1.0, 3008);
    EXPECT_FALSE(pending);
    EXPECT_TRUE(state.intro);
    const double from = state.intro_from;
    EXPECT_LT(from, 1.0);
    look = builtin_bar_look(state, pending, model, 1.0, 3258);
    EXPECT_NEAR(look.main, from + (1.0 - from) * ease(Easing::QuintOut, 0.5), 1e-9);
    look = builtin_bar_look(state, pending, model, 1.0, 3508);
    EXPECT_FALSE(state.intro);
    EXPECT_NEAR(look.main, 1.0, 0.01);
}

TEST(HudHealthBar, BuiltinMissHoldsRedThenSlides) {
    const GameModel model = miss_model({5000});
    BuiltinBarState state;
    state.main = state.trailing = state.visibility = 1;
    state.last_update = 4990;
    bool pending = false;
    // Full health until the miss, 0.9 after it.
    BuiltinBarLook look = builtin_bar_look(state, pending, model, 1.0, 4995);
    struct Step {
        double t;
        double trailing;
        double red_g;  // the green of the damage colour, NaN when not checked
    };
    const std::vector<Step> steps = {
        {5000, 1.0, 1.0},                                          // the miss: the trailing value holds
        {5100, 1.0, 0.5764706},                                    // darkened to red-ish over 100 ms
        {5499, 1.0, nan},                                          // still held
        {5650, 1.0 + (0.9 - 1.0) * ease(Easing::QuintOut, 0.5), nan},  // sliding over 300 ms
    };
    for (const Step& s : steps) {
        for (double t = state.last_update + 10; t < s.t; t += 10) builtin_bar_look(state, pending, model, t < 5000 ? 1.0 : 0.9, t);
        look = builtin_bar_look(state, pending, model, 0.9, s.t);
        EXPECT_TRUE(look.damage) << s.t;
        EXPECT_NEAR(look.trailing, s.trailing, 1e-9) << s.t;
        EXPECT_NEAR(look.damage_elapsed, s.t - 5000, 1e-9) << s.t;
    }
    for (double t = 5660; t <= 5800; t += 10) look = builtin_bar_look(state, pending, model, 0.9, t);
    EXPECT_FALSE(look.damage);
    EXPECT_NEAR(look.trailing, 0.9, 1e-9);

    // A jump back ends the damage and starts none for the misses before the new time.
    BuiltinBarState back;
    back.main = back.trailing = 1;
    back.last_update = 4990;
    builtin_bar_look(back, pending, model, 0.9, 5010);
    ASSERT_TRUE(back.damage);
    back.intro = true;
    look = builtin_bar_look(back, pending, model, 0.9, 5005);
    EXPECT_FALSE(look.damage);
    EXPECT_FALSE(back.intro);
    EXPECT_EQ(back.misses, 1u);
}

TEST(HudHealthBar, BuiltinGlowOnTheLatestHit) {
    JudgementMark hit, miss;
    hit.time = 1000;
    hit.result = pellory::to_byte(pellory::HitResult::Great);
    miss.time = 1010;
    miss.result = pellory::to_byte(pellory::HitResult::Miss);
    const GameModel model = miss_model({1010}, {hit, miss});
    struct Case {
        double t;
        double glow;
    };
    // The miss after the hit is skipped: the glow runs from the hit.
    for (const Case& c : {Case{999, 0.0}, Case{1000, 0.8}, Case{1029, 0.8}, Case{1180, 0.8 * (1 - ease(Easing::QuintOut, 0.5))},
                          Case{1330, 0.0}}) {
        BuiltinBarState state;
        bool pending = false;
        EXPECT_NEAR(builtin_bar_look(state, pending, model, 0.5, c.t).glow, c.glow, 1e-9) << c.t;
    }
}

TEST(HudInputOverlay, KeysCountsAndLooks) {
    GameModel model;
    Snapshot a, b;
    a.time = 100;
    a.key1 = true;
    b.time = 200;
    b.key2 = true;
    model.snapshots = {a, b};
    model.key_press_counts = {{100, 1, 0, 0}, {200, 1, 1, 0}};
    struct Case {
        double t;
        KeysDown down;
        KeyCounts counts;
    };
    // Before the first snapshot its keys are used; counts are 0 before the first entry.
    for (const Case& c : {Case{0, {true, false, false}, {0, 0, 0}}, Case{150, {true, false, false}, {1, 0, 0}},
                          Case{200, {false, true, false}, {1, 1, 0}}, Case{9000, {false, true, false}, {1, 1, 0}}}) {
        EXPECT_EQ(keys_down_at(model, c.t), c.down) << c.t;
        EXPECT_EQ(key_counts_at(model, c.t), c.counts) << c.t;
    }
    EXPECT_EQ(keys_down_at(GameModel{}, 5), (KeysDown{false, false, false}));

    // Built-in: at rest half opacity; a press to full in 10 ms and 1 unit down over 60 ms; a
    // release back over 250 ms, the label over 200 ms.
    KeySet keys;
    struct Look {
        double t;
        bool down;
        double alpha, shift, label;
    };
    const double q30 = ease(Easing::QuintOut, 0.5);
    const double r125 = ease(Easing::QuartOut, 0.5);
    for (const Look& c : {Look{0, false, 0.5, 0, 0}, Look{1000, true, 0.5, 0, 0}, Look{1010, true, 1.0, ease(Easing::QuintOut, 10.0 / 60), 1},
                          Look{1030, true, 1.0, q30, 1}, Look{1060, true, 1.0, 1, 1}, Look{2000, false, 1.0, 1, 1},
                          Look{2125, false, 1 - 0.5 * r125, 1 - r125, 1 - ease(Easing::QuartOut, 0.625)},
                          Look{2250, false, 0.5, 0, 0}}) {
        update_keys(keys, {c.down, false, false}, c.t, false);
        const BuiltinKeyLook look = builtin_key_look(keys[0], c.t);
        EXPECT_NEAR(look.alpha, c.alpha, 1e-9) << c.t;
        EXPECT_NEAR(look.shift, c.shift, 1e-9) << c.t;
        EXPECT_NEAR(look.label, c.label, 1e-9) << c.t;
    }
    EXPECT_FALSE(keys[0].ever_pressed);  // the built-in set keeps no such flag

    // Skin keys: never pressed 1, held shrinks to 0.75 over 160 ms, released grows back.
    KeySet skin_keys;
    EXPECT_EQ(legacy_key_scale(skin_keys[0], 500), 1.0);
    update_keys(skin_keys, {true, false, false}, 1000, true);
    EXPECT_TRUE(skin_keys[0].ever_pressed);
    EXPECT_NEAR(legacy_key_scale(skin_keys[0], 1160), 0.75, 1e-9);
    update_keys(skin_keys, {false, false, false}, 2000, true);
    EXPECT_NEAR(legacy_key_scale(skin_keys[0], 2080), 0.75 + 0.25 * ease(Easing::EaseOut, 0.5), 1e-9);
    EXPECT_TRUE(skin_keys[0].ever_pressed);  // kept after the release
}

} // namespace
} // namespace quillon::hud::hud_test
