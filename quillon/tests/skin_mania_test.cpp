// The [Mania] reader: blocks and their Keys lines, column lists, positions, switches, styles,
// colours, images and flips.

#include "quillon/skin/mania_config.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quillon::skin::mania_test {
namespace {

using namespace std::string_literals;

// Expected values use the same constant and float arithmetic as the reader, so they can be
// compared exactly.
constexpr float s = mania_position_scale;

// The header is added here, so a block starts with its own lines, usually Keys. An ASSERT cannot
// be used in a function that returns a value, so a wrong count is only noted, and an empty result
// gives a blank record instead of calling front() on an empty vector.
ManiaConfig one_record(const std::string& block) {
    const auto records = decode_mania_sections("[Mania]\n" + block);
    EXPECT_EQ(records.size(), 1u) << block;
    return records.empty() ? ManiaConfig{} : records.front();
}

TEST(ManiaConfig, Defaults) {
    const auto four = default_mania_config(4);
    EXPECT_EQ(four.keys, 4u);
    // Four columns have five lines around them and three gaps between them.
    EXPECT_EQ(four.column_line_width, std::vector<float>(5, 2.0f));
    EXPECT_EQ(four.column_spacing, std::vector<float>(3, 0.0f));
    EXPECT_EQ(four.column_width, std::vector<float>(4, 48.0f));
    EXPECT_EQ(four.lighting_n_width.size(), 4u);
    EXPECT_EQ(four.lighting_l_width.size(), 4u);
    // The default matches a HitPosition of 402: (480 - 402) * 1.6 = 124.8.
    EXPECT_EQ(four.hit_position, 124.8f);
    EXPECT_EQ(four.light_frame_per_second, 60);
    EXPECT_TRUE(four.judgement_line);
    EXPECT_TRUE(four.separate_score);
    // Left unset rather than 0, so a lookup can tell a missing style from a configured one and let
    // the skin's version decide.
    EXPECT_FALSE(four.note_body_style);

    const auto zero = one_record("Keys: 0");
    EXPECT_EQ(zero.column_line_width, std::vector<float>{2.0f});
    // The number of gaps is one less than the keys, which for an unsigned 0 must not wrap to a
    // huge size.
    EXPECT_TRUE(zero.column_spacing.empty());
    EXPECT_TRUE(zero.column_width.empty());
    EXPECT_TRUE(zero.lighting_n_width.empty());
}

TEST(ManiaConfig, BlocksAndKeysLines) {
    // Lines before Keys wait for it; a second Keys switches record; a header ends the block.
    const auto records = decode_mania_sections("[Mania]\n"
                                               "ColumnWidth: 40,40,40,40,40,40,40\n"
                                               "Keys: 7\n"
                                               "HitPosition: 402\n"
                                               "Keys: 4\n"
                                               "ColumnWidth: 40,40\n"
                                               "[Unknown]\n"
                                               "ColumnStart: 1\n"
                                               "[Mania]\n"
                                               "ColumnStart: 2\n"
                                               "[Mania]\n"
                                               "ColumnStart: 3\n"
                                               "Keys: 7\n"
                                               "[Mania]\n"
                                               "Keys: four\n"
                                               "Keys: -4\n"
                                               "Keys: 65\n"
                                               "Keys: 18446744073709551615\n"
                                               "Keys: 18446744073709551616\n"
                                               "ColumnStart: 9\n"
                                               "[Mania]\n"
                                               "Keys: +64\n"
                                               "[General]\n"
                                               "Keys: 5\n");
    // Records appear in the order their counts are first named: 7, 4, then 64, where "+64" is
    // accepted. "four", -4, 65 and the two huge numbers make no record, so the ColumnStart after
    // them has nowhere to go. The Keys line under [General] is not read as mania.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].keys, 7u);
    // The width line stood before any Keys line and was applied once 7 was named.
    EXPECT_EQ(records[0].column_width, std::vector<float>(7, s * 40.0f));
    EXPECT_EQ(records[0].hit_position, s * (480.0f - 402.0f));
    EXPECT_EQ(records[0].column_start, 3.0f);  // from the later block of 7
    EXPECT_EQ(records[1].keys, 4u);
    // Two values are given for four columns; the others keep the default 48, which is not scaled
    // again.
    EXPECT_EQ(records[1].column_width, (std::vector<float>{s * 40, s * 40, 48, 48}));
    // Still the default: one ColumnStart lay under [Unknown], the other in a block that ended
    // without a Keys line.
    EXPECT_EQ(records[1].column_start, 136.0f);
    EXPECT_EQ(records[2].keys, max_mania_keys);
    EXPECT_EQ(records[2].column_line_width.size(), max_mania_keys + 1);
}

TEST(ManiaConfig, InlineCommentsGoInEverySection) {
    // The header itself carries a comment, so it must be cut before the section name is compared.
    // Otherwise Keys: 2 would be lost.
    const auto records = decode_mania_sections("[Metadata]\nKeys: 3 // x\n[Mania] // y\nKeys: 2 // z\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].keys, 2u);
}

TEST(ManiaConfig, ColumnLists) {
    struct Case {
        std::string line;
        std::vector<float> column_width;
        std::vector<float> column_line_width;
    };
    // Each row changes one list, and these defaults show that the other was left alone.
    const std::vector<float> widths(4, 48.0f);
    const std::vector<float> lines(5, 2.0f);
    // An item that is empty or no number writes 0, items past the last column are dropped, and
    // columns without an item keep their default. "10," has an empty second item, so it gives 16,
    // 0, 48, 48, and an empty value counts as one empty item. Line widths are taken without the
    // scale.
    const Case cases[] = {
        {"ColumnWidth: 40,40", {s * 40, s * 40, 48, 48}, lines},
        {"ColumnWidth: 1,2,3,4,5,6", {s * 1, s * 2, s * 3, s * 4}, lines},
        {"ColumnWidth: 31, x ,,", {s * 31, 0, 0, 0}, lines},
        {"ColumnWidth: 10,", {s * 10, 0, 48, 48}, lines},
        {"ColumnWidth:", {0, 48, 48, 48}, lines},
        {"ColumnLineWidth: 3", widths, {3, 2, 2, 2, 2}},
        {"ColumnLineWidth: 3,,3,3,3", widths, {3, 0, 3, 3, 3}},
    };
    for (const auto& c : cases) {
        const auto record = one_record("Keys: 4\n" + c.line);
        EXPECT_EQ(record.column_width, c.column_width) << c.line;
        EXPECT_EQ(record.column_line_width, c.column_line_width) << c.line;
    }
    // The scale is the f32 1.6 in f32 arithmetic, not the decimal 49.6.
    EXPECT_EQ(one_record("Keys: 1\nColumnWidth: 31").column_width[0], 1.6f * 31.0f);
    const auto lists = one_record("Keys: 3\nColumnSpacing: 1,2,3\nLightingNWidth: 5\nLightingLWidth: 6,7");
    // Three keys have two gaps, so the third spacing is dropped.
    EXPECT_EQ(lists.column_spacing, (std::vector<float>{s * 1, s * 2}));
    // Columns without a lighting width stay at 0, which a lookup treats as not configured.
    EXPECT_EQ(lists.lighting_n_width, (std::vector<float>{s * 5, 0, 0}));
    EXPECT_EQ(lists.lighting_l_width, (std::vector<float>{s * 6, s * 7, 0}));
}

TEST(ManiaConfig, Scalars) {
    struct Case {
        std::string line;
        // A pointer to member lets each row name the field its line should fill.
        float ManiaConfig::*field;
        float value;  // NaN: expect NaN
    };
    const float nan = std::nanf("");
    // HitPosition is held between 240 and 480 and then measured from 480: 100 gives (480 - 240) *
    // 1.6 = 384, and 500 gives 0. LightPosition is measured the same way without limits, so 600
    // goes negative. Combo and score positions are only scaled, while bar line height, column
    // start and right, and stage separation are taken as written. Text that is no number gives
    // NaN, not the default.
    const Case cases[] = {
        {"HitPosition: 100", &ManiaConfig::hit_position, s * 240.0f},
        {"HitPosition: 500", &ManiaConfig::hit_position, 0.0f},
        {"HitPosition: 402", &ManiaConfig::hit_position, s * 78.0f},
        {"HitPosition: abc", &ManiaConfig::hit_position, nan},
        {"HitPosition:", &ManiaConfig::hit_position, nan},
        {"LightPosition: 413", &ManiaConfig::light_position, s * 67.0f},
        {"LightPosition: 600", &ManiaConfig::light_position, s * -120.0f},
        {"ComboPosition: 111", &ManiaConfig::combo_position, s * 111.0f},
        {"ScorePosition: -2.5e1", &ManiaConfig::score_position, s * -25.0f},
        {"WidthForNoteHeightScale: 30", &ManiaConfig::width_for_note_height_scale, s * 30.0f},
        {"BarlineHeight: 2", &ManiaConfig::barline_height, 2.0f},
        {"ColumnStart: 50.5", &ManiaConfig::column_start, 50.5f},
        {"ColumnRight: x", &ManiaConfig::column_right, nan},
        {"StageSeparation: 10", &ManiaConfig::stage_separation, 10.0f},
    };
    for (const auto& c : cases) {
        const float got = one_record("Keys: 4\n" + c.line).*c.field;
        // NaN is unequal to itself, so these rows need their own check.
        if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(got)) << c.line;
        else EXPECT_EQ(got, c.value) << c.line;
    }
}

TEST(ManiaConfig, FrameRateSwitchesAndStyles) {
    // Only a positive number that fits 32 bits is kept. Everything else gives 24, including the
    // empty value and 2147483648, one past the largest. A record without the line keeps 60.
    const std::pair<std::string, std::int32_t> rates[] = {
        {"30", 30}, {"+30", 30}, {"0", 24}, {"-5", 24}, {"x", 24}, {"2147483647", 2147483647}, {"2147483648", 24}, {"", 24}};
    for (const auto& [value, want] : rates) {
        EXPECT_EQ(one_record("Keys: 1\nLightFramePerSecond: " + value).light_frame_per_second, want) << value;
    }

    // Only the exact text "1" switches on, so "true" and "01" both mean off. The first two are on
    // by default, which shows that such a value turns them off.
    const auto off = one_record("Keys: 1\nJudgementLine: 0\nSeparateScore: true\nSplitStages: 1\n"
                                "KeysUnderNotes: 1\nUpsideDown: 01");
    EXPECT_FALSE(off.judgement_line);
    EXPECT_FALSE(off.separate_score);
    EXPECT_TRUE(off.split_stages);
    EXPECT_TRUE(off.keys_under_notes);
    EXPECT_FALSE(off.upside_down);

    using Style = std::optional<std::uint8_t>;
    // Styles are matched as text, so "00" is not 0. The special and combo burst styles accept 0 to
    // 2, the note body style 0 and 2 to 4. Anything else leaves the style unset.
    const std::tuple<std::string, Style, Style> styles[] = {
        // value, SpecialStyle / ComboBurstStyle, NoteBodyStyle
        {"0", 0, 0}, {"1", 1, std::nullopt}, {"2", 2, 2}, {"3", std::nullopt, 3},
        {"4", std::nullopt, 4}, {"5", std::nullopt, std::nullopt}, {"00", std::nullopt, std::nullopt},
    };
    for (const auto& [value, special, body] : styles) {
        const auto record = one_record("Keys: 1\nSpecialStyle: " + value + "\nComboBurstStyle: " + value +
                                       "\nNoteBodyStyle: " + value);
        EXPECT_EQ(record.special_style, special) << value;
        EXPECT_EQ(record.combo_burst_style, special) << value;
        EXPECT_EQ(record.note_body_style, body) << value;
    }
    // A later unusable value clears an earlier one.
    EXPECT_FALSE(one_record("Keys: 1\nNoteBodyStyle: 2\nNoteBodyStyle: 1").note_body_style);
}

TEST(ManiaConfig, ColoursImagesAndFlips) {
    const auto record = one_record("Keys: 2\n"
                                   "ColourColumnLine: 255,255,255,128\n"
                                   "Colour1: 1,2,3\n"
                                   "Colour2: 1,2\n"
                                   "Colour: 4,5,6\n"
                                   "ColourLight1: 9,9,9\n"
                                   "ColourLight1: 8,8,8\n"
                                   "NoteImage0: notes/n0\n"
                                   "NoteImage0H: \n"
                                   "KeyImage1D: keys/k1d\n"
                                   "Hit300g: hits/300g\n"
                                   "StageLeft: stage/l\n"
                                   "LightingN: light/n\n"
                                   "WarningArrow: arrow\n"
                                   "WarningArrows: no\n"
                                   "HitPosition: 400\n"
                                   "KeyFlipWhenUpsideDown: 1\n"
                                   "NoteFlipWhenUpsideDown1T: 0\n"
                                   "Hi: no\n"
                                   "Something: no\n");
    // Four of the six colour lines count: "Colour2" lacks a component and is dropped, and the
    // second "ColourLight1" replaces the first. A bare "Colour" is kept under that name.
    EXPECT_EQ(record.colours.size(), 4u);
    EXPECT_EQ(record.colours.at("ColourColumnLine"), colour_from_bytes(255, 255, 255, 128));
    EXPECT_EQ(record.colours.at("Colour1"), colour_from_bytes(1, 2, 3));
    EXPECT_EQ(record.colours.at("Colour"), colour_from_bytes(4, 5, 6));
    EXPECT_EQ(record.colours.at("ColourLight1"), colour_from_bytes(8, 8, 8));
    // Image values are kept as written, even the empty one. Names are not taken by their beginning
    // alone: "Hi", "WarningArrows" and HitPosition stay out of this map.
    EXPECT_EQ(record.images,
              (std::map<std::string, std::string, std::less<>>{{"NoteImage0", "notes/n0"}, {"NoteImage0H", ""},
                                                              {"KeyImage1D", "keys/k1d"}, {"Hit300g", "hits/300g"},
                                                              {"StageLeft", "stage/l"}, {"LightingN", "light/n"},
                                                              {"WarningArrow", "arrow"}}));
    // Flip switches stay as text, unlike the switches that become bool.
    EXPECT_EQ(record.flips, (std::map<std::string, std::string, std::less<>>{{"KeyFlipWhenUpsideDown", "1"},
                                                                            {"NoteFlipWhenUpsideDown1T", "0"}}));
    // HitPosition was read as a number although it starts like the "Hit300g" image: (480 - 400) *
    // 1.6 = 128.
    EXPECT_EQ(record.hit_position, s * 80.0f);
}

TEST(ManiaConfig, OrdinaryInputOfOddShapes) {
    // A block that never names its key count keeps its lines as views and drops them.
    std::string many = "[Mania]\n";
    // All these lines wait for a Keys line, so the amount held back is large while the result must
    // stay empty.
    for (int i = 0; i < 10000; ++i) many += "ColumnWidth: 1,2,3\n";
    EXPECT_TRUE(decode_mania_sections(many).empty());
    // The zero byte is part of the name, so "Keys\0" is not "Keys" and no record starts. The s
    // suffix keeps it in the literal, which would otherwise end there.
    EXPECT_TRUE(decode_mania_sections("[Mania]\nKeys\0: 4\n"s).empty());
    const auto nul = decode_mania_sections("[Mania]\nKeys: 4\nColumnStart: 1\0\n"s);
    ASSERT_EQ(nul.size(), 1u);
    // A zero byte after the digit makes the whole value no number; reading only the leading "1"
    // would give 1.
    EXPECT_TRUE(std::isnan(nul[0].column_start));
    // Empty blocks in a row, the last without a line end, make no records.
    EXPECT_TRUE(decode_mania_sections("[Mania]\n[Mania]\n[Mania]").empty());
}

} // namespace
} // namespace quillon::skin::mania_test
