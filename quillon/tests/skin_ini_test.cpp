// The skin.ini reader: the shared line rules, Version forms and colour lines.

#include "quillon/skin/decoder.hpp"
#include "quillon/skin/ini_lines.hpp"
#include "quillon/skin/white_space.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillon::skin::ini_test {
namespace {

using namespace std::string_literals;

// Feeds short texts to the skin.ini reader, from the lowest layer up: trimming and comment rules,
// then the line reader that tracks the current section, then the whole decoder. Most cases sit in
// tables that pair a line with its exact result, and refused forms stand beside accepted ones. A
// decoded line ends up in a field of its own, in the combo list, among the named colours or in the
// raw values, and the tests also check that it does not turn up in the wrong one.
std::string raw(const SkinConfig& config, const std::string& key) {
    const auto it = config.raw_values.find(key);
    // The marker tells a missing key from one that is present with an empty value.
    return it == config.raw_values.end() ? "<absent>" : it->second;
}

TEST(SkinIniLines, WhiteSpaceIsUnicodeWhiteSpace) {
    // NEL, NBSP, OGHAM SPACE MARK, EN QUAD, HAIR SPACE, LINE SEPARATOR, NNBSP, MMSP, IDEOGRAPHIC SPACE.
    const std::string spaces = "\t\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8"
                               "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
    // White space is taken from both ends, and the space between x and y stays.
    EXPECT_EQ(trim(spaces + "x y" + spaces), "x y");
    EXPECT_EQ(trim(spaces), "");
    // Not white space: ZERO WIDTH SPACE U+200B, a byte-order mark, a lone 0xA0 byte, NUL.
    EXPECT_EQ(trim("\xE2\x80\x8Bx\xE2\x80\x8B"), "\xE2\x80\x8Bx\xE2\x80\x8B");
    EXPECT_EQ(trim("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
    EXPECT_EQ(trim("x\xA0"), "x\xA0");
    // The length is given because a view made from the plain literal would end at its first NUL.
    EXPECT_EQ(trim(std::string_view("\0x\0", 3)), std::string_view("\0x\0", 3));
}

TEST(SkinIniLines, SkipAndCommentRules) {
    EXPECT_TRUE(should_skip_line(""));
    EXPECT_TRUE(should_skip_line(" \t\xE3\x80\x80"));
    EXPECT_TRUE(should_skip_line("  // note"));
    EXPECT_TRUE(should_skip_line("//"));
    // A comment skips the line only when it begins it, after optional white space; here it comes
    // after text.
    EXPECT_FALSE(should_skip_line("a // b"));
    EXPECT_FALSE(should_skip_line("/ /"));
    // The cut is at the first double slash, so what follows the second goes too.
    EXPECT_EQ(strip_inline_comment("Name: a//b//c"), "Name: a");
    EXPECT_EQ(strip_inline_comment("Name: a/b"), "Name: a/b");
    EXPECT_EQ(IniSection::from_name("Colours")->number(), 6);
    EXPECT_EQ(IniSection::from_name("Mania")->number(), 11);
    // Section names must match exactly: letter case counts, and a trailing space is not trimmed.
    EXPECT_FALSE(IniSection::from_name("colours"));
    EXPECT_FALSE(IniSection::from_name("Colours "));
}

TEST(SkinIniLines, ProducerFollowsTheRules) {
    struct Line {
        std::string text;
        bool header;
        IniSection::Kind section;
    };
    // Byte-order marks before a line's text are dropped, even two in a row on the second line. The
    // literals are split because the A of "Author" is a hex digit and would be read as part of the
    // escape before it.
    const std::string text = "\xEF\xBB\xBF" "Name: a // b \r\n"
                             "\xEF\xBB\xBF\xEF\xBB\xBF" "Author: c\r\n"
                             "\r\n"
                             "   // skipped\n"
                             "[Metadata]\n"
                             "Creator: me // you  \n"
                             "[Colours] // colours\n"
                             "[]\n"
                             "[Colours ]\n"
                             "[Colours]\n"
                             " [Fonts]\n"
                             "last";
    // The blank line and the comment line give no row. Metadata keeps its comments, so "[Colours]
    // // colours" does not end in a bracket and is no header. "[Colours ]" is a header with an
    // unknown name and leaves the section as it was; "[]" and the indented "[Fonts]" are plain
    // text. The last line counts without a line break.
    const std::vector<Line> expected{
        {"Name: a", false, IniSection::General},
        {"Author: c", false, IniSection::General},
        {"[Metadata]", true, IniSection::Metadata},
        {"Creator: me // you", false, IniSection::Metadata},
        {"[Colours] // colours", false, IniSection::Metadata},
        {"[]", false, IniSection::Metadata},
        {"[Colours ]", true, IniSection::Metadata},
        {"[Colours]", true, IniSection::Colours},
        {" [Fonts]", false, IniSection::Colours},
        {"last", false, IniSection::Colours},
    };
    IniLineReader keep(text, MetadataComments::Keep);
    for (const auto& want : expected) {
        const auto line = keep.next();
        // Stops here when the reader runs out early, as the checks below read through the result.
        ASSERT_TRUE(line) << want.text;
        EXPECT_EQ(line->text, want.text);
        EXPECT_EQ(line->is_header, want.header) << want.text;
        EXPECT_EQ(line->section, want.section) << want.text;
    }
    EXPECT_FALSE(keep.next());

    // The mania reader's form strips comments in [Metadata] too, so the header there counts.
    IniLineReader strip(text, MetadataComments::Strip);
    std::vector<std::string> headers;
    while (const auto line = strip.next()) {
        if (line->is_header) headers.emplace_back(line->text);
    }
    // Four headers, where the keeping form above gives three: with its comment gone, the first
    // "[Colours]" line counts.
    EXPECT_EQ(headers, (std::vector<std::string>{"[Metadata]", "[Colours]", "[Colours ]", "[Colours]"}));
}

TEST(SkinIni, GeneralSectionAndRawValues) {
    // The indented "[Colours]" is no header, so the section stays General and the line becomes a
    // raw key with an empty value. The later General section continues the first and can overwrite
    // its values.
    const auto config = decode_skin_ini("Name: My Skin // old\n"
                                        "Author:  someone \n"
                                        "CursorExpand:1\n"
                                        ": no key\n"
                                        "NoColon\n"
                                        "SliderTrackOverride: 1,2,3\n"
                                        " [Colours]\n"
                                        "[Metadata]\n"
                                        "Creator: me // you\n"
                                        "[Fonts]\n"
                                        "HitCirclePrefix: numbers\\default\n"
                                        "[Mania]\n"
                                        "Keys: 4\n"
                                        "[Difficulty]\n"
                                        "Keys: 7\n"
                                        "[General]\n"
                                        "Name:\n");
    EXPECT_EQ(config.name, "");  // the later, empty Name wins
    EXPECT_EQ(config.author, "someone");
    EXPECT_EQ(raw(config, "CursorExpand"), "1");
    EXPECT_EQ(raw(config, "NoColon"), "");
    // Outside the colour sections the same key is plain text, not a colour.
    EXPECT_EQ(raw(config, "SliderTrackOverride"), "1,2,3");
    EXPECT_EQ(raw(config, "[Colours]"), "");
    EXPECT_EQ(raw(config, "Creator"), "me // you");
    EXPECT_EQ(raw(config, "HitCirclePrefix"), "numbers\\default");
    EXPECT_EQ(raw(config, "Keys"), "7");  // one map for every section
    // A line with nothing before the colon is dropped here, whereas a colour line keeps its empty
    // key.
    EXPECT_FALSE(config.raw_values.contains(""));
    EXPECT_FALSE(config.raw_values.contains("Name"));
    EXPECT_TRUE(config.custom_colours.empty());
}

TEST(SkinIni, VersionForms) {
    struct Case {
        std::string lines;
        std::optional<double> version;
    };
    // A number needs a digit first and may have one point; signs, exponents and other words than
    // "latest" are refused. A refused line leaves the earlier value, so "2.5" then "bad" stays
    // 2.5, and without an earlier one the result is 1.0. Of two good lines the later wins, and a
    // Version under [Fonts] does not count.
    const Case cases[] = {
        {"", 1.0},
        {"Version: latest", 2.7},
        {"Version: 2.5", 2.5},
        {"Version: 2.", 2.0},
        {"Version: 2", 2.0},
        {"Version: 007", 7.0},
        {"Version: .5", 1.0},
        {"Version: 2.5.1", 1.0},
        {"Version: -1", 1.0},
        {"Version: +2", 1.0},
        {"Version: 1e3", 1.0},
        {"Version: two", 1.0},
        {"Version: Latest", 1.0},
        {"Version:", 1.0},
        {"Version: 2.5\nVersion: bad", 2.5},
        {"Version: 2.5\nVersion: 2.0", 2.0},
        {"Version: " + std::string(400, '9'), 1.0},  // beyond a double: refused, not infinity
        {"[Fonts]\nVersion: 2.5", 1.0},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_skin_ini(c.lines).version, c.version) << c.lines;
}

TEST(SkinIni, ColourLines) {
    struct Case {
        std::string section;
        std::string line;
        std::vector<Colour> combos;
        std::string named;  // key of the one named colour expected, or empty
        Colour colour{};
    };
    const Colour red = colour_from_bytes(255, 0, 0);
    // In [Colours] three numbers from 0 to 255 are needed; a fourth is ignored even when
    // unreadable, and a fifth refuses the line. In [CatchTheBeat] the fourth is alpha and has to
    // be readable. Keys Combo1 to Combo8 go to the combo list, and a plus sign before the number
    // is accepted. Combo0, Combo9, or Combo with no usable number are named colours instead.
    const Case cases[] = {
        {"Colours", "Combo1: 255,0,0,128", {red}, "", {}},
        {"Colours", "Combo1: 255,0,0,abc", {red}, "", {}},
        {"Colours", "Combo1 : 10, 20 ,30", {colour_from_bytes(10, 20, 30)}, "", {}},
        {"Colours", "Combo1: +255,000,0", {red}, "", {}},
        {"Colours", "Combo8: 255,0,0", {red}, "", {}},
        {"Colours", "Combo+3: 255,0,0", {red}, "", {}},
        {"Colours", "Combo1: 256,0,0", {}, "", {}},
        {"Colours", "Combo1: 10,20", {}, "", {}},
        {"Colours", "Combo1: 1,2,3,4,5", {}, "", {}},
        {"Colours", "Combo1: -1,0,0", {}, "", {}},
        {"Colours", "Combo1: +,0,0", {}, "", {}},
        {"Colours", "Combo1: ,0,0", {}, "", {}},
        {"Colours", "Combo1: 99999999999999999999,0,0", {}, "", {}},
        {"Colours", "Combo9: 1,2,3", {}, "Combo9", colour_from_bytes(1, 2, 3)},
        {"Colours", "Combo0: 1,2,3", {}, "Combo0", colour_from_bytes(1, 2, 3)},
        {"Colours", "Combo: 1,2,3", {}, "Combo", colour_from_bytes(1, 2, 3)},
        {"Colours", "ComboX: 1,2,3", {}, "ComboX", colour_from_bytes(1, 2, 3)},
        {"Colours", "Combo99999999999999999999: 1,2,3", {}, "Combo99999999999999999999", colour_from_bytes(1, 2, 3)},
        {"Colours", "SliderTrackOverride: 1,2,3", {}, "SliderTrackOverride", colour_from_bytes(1, 2, 3)},
        {"Colours", "MenuGlow: 1,2,3,4", {}, "MenuGlow", colour_from_bytes(1, 2, 3)},
        {"Colours", ": 1,2,3", {}, "", colour_from_bytes(1, 2, 3)},  // the empty key, kept
        {"CatchTheBeat", "AnyKey: 255,0,0,128", {}, "AnyKey", colour_from_bytes(255, 0, 0, 128)},
        {"CatchTheBeat", "AnyKey: 255,0,0,abc", {}, "", {}},
        {"CatchTheBeat", "Combo2: 255,0,0,128", {colour_from_bytes(255, 0, 0, 128)}, "", {}},
    };
    for (const auto& c : cases) {
        const auto config = decode_skin_ini("[" + c.section + "]\n" + c.line);
        EXPECT_EQ(config.combo_colours, c.combos) << c.line;
        // An empty expected name normally means no named colour. The line with an empty key does
        // give one, so it is recognised by its leading colon.
        if (!c.named.empty() || c.line.starts_with(":")) {
            ASSERT_EQ(config.custom_colours.size(), 1u) << c.line;
            EXPECT_EQ(config.custom_colours.begin()->first, c.named) << c.line;
            EXPECT_EQ(config.custom_colours.begin()->second, c.colour) << c.line;
        } else {
            EXPECT_TRUE(config.custom_colours.empty()) << c.line;
        }
        // Colour lines leave no raw value, not even the refused ones.
        EXPECT_TRUE(config.raw_values.empty()) << c.line;
    }
}

TEST(SkinIni, ComboColoursKeepLineOrder) {
    const auto config = decode_skin_ini("[Colours]\nCombo3: 3,3,3\nCombo1: 1,1,1\nCombo1: 2,2,2\n");
    // Neither sorted nor merged: Combo3 stays first because its line came first, and the second
    // Combo1 adds a colour instead of replacing one.
    EXPECT_EQ(config.combo_colours, (std::vector<Colour>{colour_from_bytes(3, 3, 3), colour_from_bytes(1, 1, 1),
                                                         colour_from_bytes(2, 2, 2)}));
    // The one colour here is not a combo colour, so the four default combo colours are used.
    EXPECT_EQ(combo_colours_of(decode_skin_ini("[Colours]\nMenuGlow: 1,2,3")).size(), 4u);
}

TEST(SkinIni, OrdinaryInputOfOddShapes) {
    // A 1 MiB line, NUL bytes, headers only: read like anything else.
    const std::string long_value(1 << 20, 'v');
    EXPECT_EQ(raw(decode_skin_ini("Long: " + long_value), "Long"), long_value);
    // The s suffix keeps the literal's full length; without it the text would end at the first
    // NUL.
    const auto nul = decode_skin_ini("Name: a\0b\nK\0: v"s);
    EXPECT_EQ(nul.name, "a\0b"s);
    EXPECT_EQ(raw(nul, "K\0"s), "v");
    std::string headers;
    for (int i = 0; i < 1000; ++i) headers += "[Colours]\n[Unknown]\n";
    // Two thousand headers with no lines under them change nothing: the result equals the default
    // settings with the version set to 1.0, as for empty text.
    EXPECT_EQ(decode_skin_ini(headers), [] {
        auto c = default_skin_config();
        c.version = 1.0;
        return c;
    }());
}

} // namespace
} // namespace quillon::skin::ini_test
