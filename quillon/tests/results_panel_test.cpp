// The results panel's rules and texts (grade, shown accuracy, score, fitted texts, spectrum,
// mod row), its layout (vertical flow, star row, boxes, right column) and what it draws.

#include "pellory/hit_result.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/utf8.hpp"
#include "quillon/results/panel.hpp"
#include "quillon/results/panel_text.hpp"
#include "quillon/results/right_column.hpp"
#include "quillon/results/ring.hpp"
#include "quillon/results/spectrum_colour.hpp"
#include "quillon/results/stat_boxes.hpp"
#include "quillon/scene/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon::results::panel_test {
namespace {

using pellory::HitResult;
using pellory::to_byte;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The atlas the renderer builds with no background, skin or avatar: the real glyph tables.
const TextureAtlas& real_atlas() {
    static const TextureAtlas atlas = [] {
        NoSkinTextures none;
        auto built = build_atlas(std::nullopt, true, 16.0f / 9.0f, std::nullopt, none, 8192, std::nullopt);
        EXPECT_TRUE(built) << built.error().message();
        return built ? std::move(*built) : TextureAtlas{};
    }();
    return atlas;
}

ResultCounts misses(std::uint32_t n) { return {{to_byte(HitResult::Great), 10}, {to_byte(HitResult::Miss), n}}; }

TEST(ResultsGrade, Rule) {
    struct Case {
        double accuracy;
        ResultCounts statistics;
        bool hidden;
        Grade grade;
        bool held_back;
    } cases[] = {
        {1.0, misses(0), false, Grade::SS, false},
        {1.0, misses(0), true, Grade::SilverSS, false},
        {1.0, misses(1), false, Grade::A, true},
        {0.96, misses(1), false, Grade::A, true},
        {0.96, misses(1), true, Grade::A, true},
        {0.995, misses(0), false, Grade::S, false},
        {0.995, misses(0), true, Grade::SilverS, false},
        {0.95, {}, false, Grade::S, false},
        {0.93, misses(2), false, Grade::A, false},
        {0.9, {}, false, Grade::A, false},
        {0.85, {}, false, Grade::B, false},
        {0.75, {}, false, Grade::C, false},
        {0.65, {}, false, Grade::D, false},
        {nan, {}, true, Grade::D, false},
        // Only the first Miss entry counts.
        {1.0, {{to_byte(HitResult::Miss), 0}, {to_byte(HitResult::Miss), 3}}, false, Grade::SS, false},
    };
    for (const Case& c : cases) {
        const GradeResult g = grade_of(c.accuracy, c.statistics, c.hidden);
        EXPECT_EQ(g.grade, c.grade) << c.accuracy << " hidden " << c.hidden;
        EXPECT_EQ(g.held_back, c.held_back) << c.accuracy;
    }
}

TEST(ResultsGrade, ShownAccuracyKeepsOutOfTheGaps) {
    constexpr double gap = 1.0 / 360.0;
    struct Case {
        double accuracy;
        ResultCounts statistics;
        double shown;
    } cases[] = {
        {0.96, misses(1), 0.9462222},                     // held back below the S segment
        {0.995, misses(0), 0.9872222222222222 - 0.001},   // an S stops short of the SS segment
        {0.901, misses(0), 0.9 + gap - 0.001},            // pushed past the A gap
        {0.899, misses(0), 0.9 - gap - 0.001},            // held before it
        {0.95, misses(0), 0.95 + gap - 0.001},
        {0.5, misses(0), 0.5 - 0.001},
        {0.0005, misses(0), 0.0005},                      // too small to take 0.001 off
        {1.0, misses(0), 1.0},                            // SS closes the circle
        {nan, misses(0), 0.0},
    };
    for (const Case& c : cases) {
        const GradeResult g = grade_of(c.accuracy, c.statistics, false);
        EXPECT_DOUBLE_EQ(shown_accuracy(c.accuracy, g), c.shown) << c.accuracy;
    }
    EXPECT_DOUBLE_EQ(shown_accuracy(1.0, grade_of(1.0, {}, true)), 1.0);  // SilverSS too
}

TEST(ResultsRing, BadgeForEveryGradeReached) {
    struct Case {
        double accuracy;
        ResultCounts statistics;
        bool hidden;
        std::uint32_t badges;
    } cases[] = {
        {1.0, misses(0), false, 6}, {1.0, misses(0), true, 6},  // the silver grades show both top badges
        {0.995, misses(0), false, 5}, {0.995, misses(0), true, 5},
        {0.96, misses(1), false, 4},  // held back: no S badge, no SS badge
        {0.85, {}, false, 3},         {0.65, {}, false, 1},
        {nan, {}, false, 1},
    };
    for (const Case& c : cases) {
        DrawBatch batch;
        ResultsCounts counts;
        const PanelDraw draw{batch, real_atlas(), 1.5f, counts};
        draw_ring(draw, grade_of(c.accuracy, c.statistics, c.hidden), c.accuracy, c.hidden, 300);
        EXPECT_EQ(counts.grade_badges, c.badges) << c.accuracy << " hidden " << c.hidden;
        for (const auto& v : batch.vertices) {
            ASSERT_TRUE(std::isfinite(v.pos[0]) && std::isfinite(v.pos[1])) << c.accuracy;
        }
    }
}

TEST(ResultsText, ScoreDigitsInThrees) {
    struct Case {
        std::int64_t score;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-1234, "-1,234"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) EXPECT_EQ(score_text(c.score), c.text) << c.score;
}

TEST(ResultsText, StarsFlooredToHundredths) {
    EXPECT_EQ(star_text(nan), "-");
    EXPECT_EQ(star_text(5.266), "5.26");
    EXPECT_EQ(star_text(5.57), "5.57");  // not 5.56 from 557 × 0.01 in binary
    EXPECT_EQ(star_text(0), "0.00");
}

TEST(ResultsText, InitialInUpperCase) {
    struct Case {
        const char* name;
        const char* initial;
    } cases[] = {
        {"", "O"},
        {"peppy", "P"},
        {"7", "7"},
        {"\xC3\xA9lan", "\xC3\x89"},          // é → É
        {"\xC3\xBF", "\xC5\xB8"},             // ÿ → Ÿ
        {"\xC2\xB5", "\xCE\x9C"},             // µ → Μ
        {"\xD0\xB6", "\xD0\x96"},             // ж → Ж
        {"\xE3\x81\x82", "\xE3\x81\x82"},     // no case: unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(initial_letter(c.name), c.initial) << c.name;
}

// What cutting one character at a time from the end gives.
std::string_view cut_from_end(const FontGlyphs& glyphs, float size, std::string_view text, float max_width) {
    std::vector<std::size_t> ends{0};
    for (std::size_t i = 0; i < text.size();) {
        next_code_point(text, i);
        ends.push_back(i);
    }
    for (std::size_t k = ends.size(); k-- > 0;) {
        const std::string_view prefix = text.substr(0, ends[k]);
        if (measure_text(glyphs, prefix, size, 0).width <= max_width) return prefix;
    }
    return {};
}

TEST(ResultsText, FitTextCutsWholeCharacters) {
    // 'A' is 11 wide at 24; 'é' has no glyph and takes no room.
    FontGlyphs table;
    table.glyphs[FontGlyphs::glyph_slot(U'A', 24)] = {{0, 0, 10, 12}, 10, 12, 0, -12, 11};
    const std::string thirty(30, 'A');
    struct Case {
        std::string text;
        std::string fitted;
    } cases[] = {
        {thirty, thirty},                                          // 330: fits as it is
        {thirty + "A", thirty},                                    // 341: one cut
        {thirty + "\xC3\xA9" "AA", thirty + "\xC3\xA9"},           // the two-byte character stays whole
        {"A\xC3\xA9" + thirty, "A\xC3\xA9" + std::string(29, 'A')},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_text(table, 24, c.text), c.fitted) << c.text;
        EXPECT_EQ(fit_text(table, 24, c.text), cut_from_end(table, 24, c.text, 340)) << c.text;
    }
    EXPECT_EQ(fit_text(table, 24, "AAA", 5), "");  // nothing fits
    EXPECT_EQ(fit_text(table, 12, std::string(61, 'A')), std::string(61, 'A'));  // 5.5 each at 12

    // The real face, on a long title of mixed characters: the same as cutting one at a time.
    const FontGlyphs& face = real_atlas().font(FontFace::Exo2SemiBold);
    std::string title;
    for (int i = 0; i < 400; ++i) title += i % 7 == 0 ? "\xE2\x98\x85 " : "Wide Title ";
    const std::string_view fitted = fit_text(face, 20, title);
    EXPECT_EQ(fitted, cut_from_end(face, 20, title, 340));
    EXPECT_LE(measure_text(face, fitted, 20, 0).width, 340);
    EXPECT_GT(fitted.size(), 10u);
    EXPECT_EQ(fitted.find("..."), std::string_view::npos);
}

TEST(ResultsSpectrum, ThresholdsBlendsAndEnds) {
    auto hex = [](std::uint32_t c) { return rgb(c); };
    auto mix = [](Colour a, Colour b, float f) {
        return Colour{a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b), 1};
    };
    struct Case {
        bool high;
        double value;
        Colour colour;
    } cases[] = {
        {false, 0.0, hex(0xAAAAAA)},
        {false, 0.1, hex(0xAAAAAA)},      // at the first threshold: the first colour
        {false, 1.25, hex(0x4FC0FF)},
        {false, 1.249, hex(0x4FC0FF)},    // rounded to hundredths first
        {false, 2.25, mix(hex(0x4FFFD5), hex(0x7CFF4F), 0.5f)},
        {false, 2.254, mix(hex(0x4FFFD5), hex(0x7CFF4F), 0.5f)},  // 2.25 after rounding
        {false, 5.8, hex(0xC645B8)},
        {false, 9.5, hex(0x000000)},
        {false, 14.0, hex(0x000000)},     // beyond the last
        {true, 8.0, hex(0xF6F05C)},
        {true, 9.45, mix(hex(0xF6F05C), hex(0xFF8068), 0.5f)},
        {true, 12.4, hex(0x6563DE)},
        {true, 20.0, hex(0x6563DE)},
    };
    for (const Case& c : cases) {
        const Colour got = spectrum_colour(c.high ? high_star_spectrum() : star_spectrum(), c.value);
        EXPECT_NEAR(got.r, c.colour.r, 1e-5) << c.value;
        EXPECT_NEAR(got.g, c.colour.g, 1e-5) << c.value;
        EXPECT_NEAR(got.b, c.colour.b, 1e-5) << c.value;
        EXPECT_EQ(got.a, 1.0f);
    }
}

TEST(ResultsMods, RowOrder) {
    auto acronyms = [](const DisplayMods& m) {
        std::string out;
        for (const ModEntry& e : mod_entries(m)) out += std::string(e.acronym) + " ";
        return out;
    };
    DisplayMods all;
    all.no_fail = all.easy = all.hidden = all.hard_rock = all.sudden_death = all.perfect = all.double_time = true;
    all.half_time = all.flashlight = all.spun_out = all.score_v2 = all.touch_device = all.classic = true;
    EXPECT_EQ(acronyms(all), "EZ NF HT HD HR SD PF DT FL SO CL SV2 TD ");
    all.nightcore = true;
    EXPECT_EQ(acronyms(all), "EZ NF HT HD HR SD PF NC FL SO CL SV2 TD ");  // NC hides DT
    EXPECT_EQ(acronyms(display_mods(72)), "HD DT ");
    EXPECT_EQ(acronyms({}), "");
    const auto entries = mod_entries(display_mods(72));
    EXPECT_EQ(entries[0], (ModEntry{"HD", 0xFF6666, 2}));
    EXPECT_EQ(entries[1], (ModEntry{"DT", 0xFF6666, 6}));
}

GameModel panel_model() {
    GameModel m;
    m.metadata = {"Renatus", "Soleily", "Insane", "Gamu"};
    m.player_name = "osu!";
    m.accuracy = 1.0;
    m.result_counts = {{to_byte(HitResult::Great), 897}};
    m.max_result_counts = {{to_byte(HitResult::Great), 897}};
    m.star_rating = 5.26;
    m.final_pp = 231.4;
    m.standardised_score = 1000000;
    m.max_combo = m.max_possible_combo = 1328;
    return m;
}

TEST(ResultsLayout, VerticalFlow) {
    struct Case {
        const char* name;
        bool mods;
        bool second_row;
        bool long_texts;
    } cases[] = {
        {"plain", false, false, false},
        {"mods", true, false, false},
        {"second row", false, true, false},
        {"everything", true, true, true},
    };
    ResultsCounts counts;
    DrawBatch batch;
    const PanelDraw draw{batch, real_atlas(), 1, counts};
    std::optional<PanelLayout> plain;
    for (const Case& c : cases) {
        GameModel m = panel_model();
        if (c.mods) m.display_mods = display_mods(72);
        if (c.second_row) m.max_result_counts.push_back({to_byte(HitResult::SliderTailHit), 300});
        if (c.long_texts) m.metadata.title = m.metadata.artist = m.metadata.version = std::string(300, 'W');
        const PanelLayout l = layout_panel(draw, {m});
        EXPECT_EQ(l.row_height, c.mods ? 40 : 22) << c.name;
        EXPECT_EQ(l.second_row, c.second_row) << c.name;
        // Top to bottom, in the flow's order, and the last row ends inside the big panel.
        const float order[] = {122.5f,      l.title_y,     l.artist_y,       l.ring_centre_y, l.score_y,
                               l.row_y,     l.difficulty_y, l.mapper_y,      l.boxes_top,     l.first_row_top};
        for (std::size_t k = 1; k < std::size(order); ++k) EXPECT_LT(order[k - 1], order[k]) << c.name << " " << k;
        const float h0 = draw.ink_height(FontFace::Exo2Regular, "0", 20);
        const float last_top = c.second_row ? l.second_row_top : l.first_row_top;
        EXPECT_LE(last_top + h0 + 18, 405.5f + 293) << c.name;
        EXPECT_NEAR(l.first_row_top - l.boxes_top, h0 + 23, 1e-3) << c.name;
        EXPECT_NEAR(l.second_row_top - l.first_row_top, h0 + 23, 1e-3) << c.name;
        if (!plain) plain = l;
    }
    // The short texts leave room: the ring sits 40 below the artist line.
    const float h_artist = draw.ink_height(FontFace::Exo2SemiBold, "Soleily", 14) + 2.8f;
    EXPECT_FLOAT_EQ(plain->ring_centre_y - 115, plain->artist_y + h_artist / 2 + 40);
}

TEST(ResultsLayout, StarRowCentresBadgeAndMods) {
    // Alone, the badge and its slot are centred on the column.
    const StarRow alone = star_row(20, 0);
    EXPECT_FLOAT_EQ(alone.badge_width, 25 + 35);
    EXPECT_FLOAT_EQ(alone.left + alone.slot / 2, 200);
    // With two mods the badge, its gap and the two icons are centred together.
    const StarRow two = star_row(40, 2);
    EXPECT_FLOAT_EQ(two.badge_width, 40 + 35);
    const float mods_width = 2 * 40 + 5 + 5;
    EXPECT_FLOAT_EQ(two.left + (two.slot + mods_width) / 2, 200);
}

// Twice the signed area of the triangle.
float cross(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

TEST(ResultsLayout, StarGlyphFanCoversOnlyTheStar) {
    const Point centre{100, 50};
    const auto star = star_outline(centre);
    // Tips at 4.2, inner corners at 4.2 × 0.45, the top tip straight up.
    int tips = 0;
    for (const Point p : star) {
        const float r = std::hypot(p.x - centre.x, p.y - centre.y);
        EXPECT_TRUE(std::abs(r - 4.2f) < 1e-4f || std::abs(r - 4.2f * 0.45f) < 1e-4f) << r;
        tips += std::abs(r - 4.2f) < 1e-4f;
        if (std::abs(p.x - centre.x) < 1e-4f && p.y < centre.y - 4) {
            EXPECT_NEAR(p.y, centre.y - 4.2f, 1e-4f);
        }
    }
    EXPECT_EQ(tips, 5);
    // The fan from the first corner, as the polygon is filled: no triangle turns the other way
    // (which would fill outside the outline) and together they cover the outline's area once.
    float outline = 0, fan = 0;
    for (std::size_t i = 0; i < star.size(); ++i) outline += cross(centre, star[i], star[(i + 1) % star.size()]);
    for (std::size_t i = 2; i < star.size(); ++i) {
        const float t = cross(star[0], star[i - 1], star[i]);
        EXPECT_GE(t * outline, -1e-4f) << i;
        fan += t;
    }
    EXPECT_NEAR(fan, outline, 1e-3f);
}

TEST(ResultsStatBoxes, PerfectWordAndCentring) {
    ResultsCounts counts;
    DrawBatch batch;
    const PanelDraw draw{batch, real_atlas(), 1, counts};
    const float x = 143.333f, w = 113.333f;
    const StatBoxLayout full = stat_box_layout(draw, {x, w, 500, "COMBO", "1234", white, "/1234", true});
    const StatBoxLayout short_of = stat_box_layout(draw, {x, w, 500, "COMBO", "1233", white, "/1234", false});
    ASSERT_TRUE(full.perfect_x);
    EXPECT_FALSE(short_of.perfect_x);
    // Without the word, value and suffix are centred on the box.
    const float e = draw.measure(FontFace::Exo2Regular, "1233", 20, -2).width;
    const float h = draw.measure(FontFace::Exo2Regular, "/1234", 12, -2).width;
    EXPECT_NEAR(short_of.value.x - e / 2 + (e + h) / 2, x + w / 2, 1e-3);
    // With it, the group moves left by half the word and "PERFECT" sits 31 past the suffix.
    EXPECT_LT(full.value.x, short_of.value.x);
    ASSERT_TRUE(full.suffix);
    EXPECT_NEAR(*full.perfect_x, full.suffix->x + h / 2 + 31, 1e-3);
    EXPECT_GT(full.suffix->y, full.value_y);  // the suffix sits low beside the value
}

TEST(ResultsStatBoxes, JudgementRows) {
    GameModel m;
    m.result_counts = {{to_byte(HitResult::Great), 5}, {to_byte(HitResult::Meh), 1}, {to_byte(HitResult::Great), 99}};
    m.max_result_counts = {{to_byte(HitResult::SmallBonus), 3},      {to_byte(HitResult::SliderTailHit), 1500},
                           {to_byte(HitResult::LargeTickHit), 0},    {to_byte(HitResult::SmallTickHit), 2},
                           {to_byte(HitResult::SmallTickHit), 7}};
    const auto first = first_judgement_row(m);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], (StatEntry{std::nullopt, "GREAT", 5, to_byte(HitResult::Great)}));  // first occurrence
    EXPECT_EQ(first[1], (StatEntry{std::nullopt, "OK", 0, to_byte(HitResult::Ok)}));       // absent: 0
    EXPECT_EQ(first[2], (StatEntry{std::nullopt, "MEH", 1, to_byte(HitResult::Meh)}));
    EXPECT_EQ(first[3], (StatEntry{std::nullopt, "MISS", 0, to_byte(HitResult::Miss)}));
    const auto second = second_judgement_row(m);
    ASSERT_EQ(second.size(), 3u);  // no large ticks in the map
    EXPECT_EQ(second[0], (StatEntry{2, "S TICK", 0, to_byte(HitResult::SmallTickHit)}));
    EXPECT_EQ(second[1], (StatEntry{1500, "SLIDER TAIL", 0, to_byte(HitResult::SliderTailHit)}));
    EXPECT_EQ(second[2], (StatEntry{3, "S BONUS", 0, to_byte(HitResult::SmallBonus)}));
    EXPECT_TRUE(second_judgement_row(GameModel{}).empty());

    EXPECT_EQ(accuracy_box_text(0.98765), "98.76%");
    EXPECT_EQ(accuracy_box_text(0.57), "57.00%");
    EXPECT_EQ(pp_box_text(123.5), "124");
    EXPECT_EQ(pp_box_text(nan), "0");
}

TEST(ResultsStatBoxes, RowsShareTheColumnWidth) {
    struct Case {
        std::size_t n;
        float width;
    } cases[] = {{1, 340}, {4, 85}, {5, 68}};
    for (const Case& c : cases) {
        const std::vector<StatEntry> entries(c.n, StatEntry{std::nullopt, "X", -1234, to_byte(HitResult::Great)});
        for (std::size_t i = 0; i < c.n; ++i) {
            const StatSlot slot = stat_slot(i, c.n);
            EXPECT_FLOAT_EQ(slot.w, c.width) << c.n;
            EXPECT_FLOAT_EQ(slot.x, 30 + static_cast<float>(i) * c.width) << c.n;
        }
        ResultsCounts counts;
        DrawBatch batch;
        stat_row({batch, real_atlas(), 1, counts}, entries, 600);
        EXPECT_EQ(counts.judgement_boxes, c.n);
    }
    EXPECT_EQ(stat_value_text(-1234), "-1234");
}

// An atlas whose SemiBold table holds the seven letters of "PERFECT" at em 24, 'R' without a
// bitmap.
TextureAtlas perfect_atlas() {
    TextureAtlas atlas;
    atlas.width = atlas.height = 64;
    atlas.pixels.resize(64 * 64 * 4);
    FontGlyphs& table = atlas.fonts[TextureAtlas::font_slot(FontFace::Exo2SemiBold)];
    for (const char32_t c : std::u32string_view{U"PEFCT"}) {
        table.glyphs[FontGlyphs::glyph_slot(c, 24)] = {{0, 0, 10, 12}, 10, 12, 1, -12, 12};
        atlas.regions[AtlasKey::glyph(0, c, 24)] = {0, 0, 10, 12};
    }
    table.glyphs[FontGlyphs::glyph_slot(U'R', 24)] = {{}, 0, 0, 0, 0, 12};
    atlas.regions[AtlasKey::glyph(0, U'R', 24)] = {};
    return atlas;
}

TEST(ResultsStatBoxes, PerfectGlyphWithoutBitmapOnlyAdvances) {
    const TextureAtlas atlas = perfect_atlas();
    ResultsCounts counts;
    DrawBatch batch;
    const PanelDraw draw{batch, atlas, 1, counts};
    stat_box(draw, {0, 200, 0, "", "", white, std::nullopt, true});
    // The pill, then two parts for each of the six letters with a bitmap.
    ASSERT_EQ(batch.vertices.size(), 4u * (1 + 12));
    for (const auto& v : batch.vertices) {
        ASSERT_TRUE(std::isfinite(v.pos[0]) && std::isfinite(v.pos[1]));
    }
    // 'F' (the fourth letter, the third drawn) starts three advances (R's included) after 'P'.
    const float p_left = batch.vertices[4].pos[0];
    const float f_left = batch.vertices[4 + 8 * 2].pos[0];
    EXPECT_NEAR(f_left - p_left, 3 * 12 * (11.0f / 24.0f), 1e-3);
    // Every letter splits at the same height.
    const float split = batch.vertices[4 + 2].pos[1];
    for (std::size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(batch.vertices[4 + 8 * k + 2].pos[1], split) << k;
}

TEST(ResultsColumn, PanelsEndAtTheSameLine) {
    for (const std::size_t parts : {0u, 1u, 5u}) {
        for (const bool graph : {false, true}) {
            const ColumnLayout l = column_layout(1320, parts, graph);
            const float fy = parts == 5 ? 101.25f : 96.0f;
            EXPECT_FLOAT_EQ(l.performance.height, fy) << parts;
            const BoxPlace last = graph ? l.difficulty : l.timing;
            // A box is 64 taller than its content (header and footer), from 5 below its top.
            EXPECT_FLOAT_EQ(last.y + last.height + 64, 703.5f) << parts << " " << graph;
            EXPECT_FLOAT_EQ(l.heatmap.x, 400 + (900 - 8) / 2.0f + 8);
        }
    }
}

// Where the glyph quads of the text added by `extra` lie, in pixels: the first vertices in which
// the two batches differ, as many as the second has more.
struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Box added_vertices(const DrawBatch& without, const DrawBatch& with) {
    std::size_t first = 0;
    while (first < without.vertices.size() &&
           without.vertices[first].pos == with.vertices[first].pos)
        ++first;
    Box b;
    for (std::size_t i = first; i < first + (with.vertices.size() - without.vertices.size()); ++i) {
        b.x0 = std::min(b.x0, with.vertices[i].pos[0]);
        b.x1 = std::max(b.x1, with.vertices[i].pos[0]);
        b.y0 = std::min(b.y0, with.vertices[i].pos[1]);
        b.y1 = std::max(b.y1, with.vertices[i].pos[1]);
    }
    return b;
}

TEST(ResultsPanel, PlayedOnLineCentredBelowTheColumn) {
    GameModel m = panel_model();
    const PanelGeometry geometry{1920, 1080, 1.40625f};
    DrawBatch without, with;
    ResultsCounts counts_without, counts_with;
    draw({m}, real_atlas(), geometry, without, counts_without);
    m.played_at = 637'800'000'000'000'000;  // a day in 2022
    draw({m}, real_atlas(), geometry, with, counts_with);
    EXPECT_EQ(counts_without.played_on, 0u);
    EXPECT_EQ(counts_with.played_on, 1u);
    ASSERT_GT(with.vertices.size(), without.vertices.size());
    const Box b = added_vertices(without, with);
    // Centred by the pen's advance, so the ink may sit a fraction of a pixel off across.
    EXPECT_NEAR((b.x0 + b.x1) / 2, 200 * geometry.scale, 0.5);
    EXPECT_NEAR((b.y0 + b.y1) / 2, 684.5 * geometry.scale, 0.01);
}

TEST(ResultsPanel, CountsAndNoPanelWithoutArea) {
    GameModel m = panel_model();
    m.display_mods = display_mods(72);
    m.max_result_counts.push_back({to_byte(HitResult::SliderTailHit), 300});
    {
        DrawBatch batch;
        ResultsCounts counts;
        draw({m}, real_atlas(), {1280, 720, 0.9375f}, batch, counts);
        EXPECT_EQ(counts, (ResultsCounts{1, 3, 5, 6, 2, 0}));
    }
    for (const PanelGeometry g : {PanelGeometry{0, 720, 0}, PanelGeometry{1280, 0, 0}, PanelGeometry{0, 0, 0}}) {
        DrawBatch batch;
        ResultsCounts counts;
        draw({m}, real_atlas(), g, batch, counts);
        EXPECT_TRUE(batch.vertices.empty());
        EXPECT_EQ(counts, ResultsCounts{});
    }
    // Through the scene: a 0-pixel-wide target armed and past its fades draws no panel.
    quillon::scene::Scene scene(m, 0, 720);
    scene.arm_results(0, 0, 0);
    const skin::Skin skin;
    DrawBatch batch;
    Snapshot s;
    s.time = 10;
    scene.draw(m, {real_atlas(), skin}, s, batch);
    EXPECT_EQ(scene.results_alpha, 1.0f);
    EXPECT_EQ(scene.counts.results, ResultsCounts{});
}

} // namespace
} // namespace quillon::results::panel_test
