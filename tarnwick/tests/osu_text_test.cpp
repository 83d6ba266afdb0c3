/*
 * Pins down the lowest layer of text reading: cutting a text into lines, cutting a line into
 * pieces, and turning a piece into a number. The parse_ functions take a piece exactly as it
 * stands and return nothing when it does not fit, whereas the read_ functions trim it first and
 * give 0 instead. Most tests are tables whose rows sit on either side of a limit, and the float
 * parsers are also compared with lumo's.
 */
#include "tarnwick/osu_text.hpp"

#include "platform/sys/num.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Runs the cursor to its end and copies each line into a string of its own.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    tarnwick::LineCursor cursor(text);
    std::string_view line;
    while (cursor.next(line)) lines.emplace_back(line);
    return lines;
}

TEST(LineCursor, CutsAtLineFeedsTrimsAndSkipsBlankLines) {
    struct Case {
        std::string_view text;
        std::vector<std::string> lines;
    };
    // Trimming covers Unicode white space as well as ASCII, so a line holding only a no-break
    // space counts as blank. The ideographic space literal is split before "1,2" because a hex
    // escape would otherwise take in the digit 1.
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nlast", {"a", "last"}},                    // a last line without a line feed
        {"a\rb\n", {"a\rb"}},                          // a lone carriage return does not end a line
        {"\n\n \t\r\n\xC2\xA0\nx\n\n", {"x"}},         // blank and white-space-only lines
        {" \t[General] \r\n", {"[General]"}},
        {"\xE3\x80\x80" "1,2\xE2\x80\x83\n", {"1,2"}},  // ideographic space, em space
        {"\xEF\xBB\xBFosu\n", {"\xEF\xBB\xBFosu"}},    // a byte-order mark is kept
    };
    for (const auto& c : cases) EXPECT_EQ(lines_of(c.text), c.lines) << c.text;

    // After one call, rest() begins just past the line feed, with the second line not yet
    // consumed.
    tarnwick::LineCursor cursor("one\ntwo\nthree");
    std::string_view line;
    ASSERT_TRUE(cursor.next(line));
    EXPECT_EQ(cursor.rest(), "two\nthree");
}

// A text with n separators gives n + 1 pieces, so an empty text gives one empty piece and never
// none.
TEST(Split, KeepsEmptyPiecesAndTheFirstPiecesOnly) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> pieces;
    };
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {",", {"", ""}},
        {"a,,b,", {"a", "", "b", ""}},
        {" a , b ", {" a ", " b "}},  // pieces are not trimmed
    };
    // Starts out filled, and is reused from row to row, to show that split replaces the old
    // content and does not append to it.
    std::vector<std::string_view> out{"left over"};
    for (const auto& c : cases) {
        tarnwick::split(c.text, ',', out);
        EXPECT_EQ(out, c.pieces) << c.text;

        // The same cut into room for two: the second piece ends at the next separator.
        std::array<std::string_view, 2> first;
        // The return value is the number of slots filled. For "a,,b," that is 2 of 5 pieces, "a"
        // and an empty one; the rest of the text is not folded into the second.
        const std::size_t count = tarnwick::split_first(c.text, ',', first);
        ASSERT_EQ(count, std::min<std::size_t>(c.pieces.size(), 2)) << c.text;
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(first[i], c.pieces[i]) << c.text;
    }
}

// One sign and leading zeros are accepted; white space, fractions, exponents and hex are not. The
// unsigned parser refuses a minus sign even on "-0".
TEST(ParseInteger, ExactFormWithinRange) {
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> i32;
        std::optional<std::int64_t> i64;
        std::optional<std::uint32_t> u32;
    };
    // The rows step over the limits of each type and over the change from nine to ten digits, so a
    // shortcut for short numbers cannot differ unnoticed from the checked path.
    const Case cases[] = {
        {"0", 0, 0, 0u},
        {"+5", 5, 5, 5u},
        {"-0", 0, 0, std::nullopt},
        {"-7", -7, -7, std::nullopt},
        {"0012", 12, 12, 12u},
        {"999999999", 999999999, 999999999, 999999999u},
        {"1000000000", 1000000000, 1000000000, 1000000000u},
        {"-999999999", -999999999, -999999999, std::nullopt},
        {"-1000000000", -1000000000, -1000000000, std::nullopt},
        {"2147483647", 2147483647, 2147483647, 2147483647u},
        {"2147483648", std::nullopt, 2147483648, 2147483648u},
        {"-2147483648", INT32_MIN, -2147483648LL, std::nullopt},
        {"-2147483649", std::nullopt, -2147483649LL, std::nullopt},
        {"4294967295", std::nullopt, 4294967295LL, 4294967295u},
        {"4294967296", std::nullopt, 4294967296LL, std::nullopt},
        {"999999999999999999", std::nullopt, 999999999999999999LL, std::nullopt},
        {"9223372036854775807", std::nullopt, INT64_MAX, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt, std::nullopt},
        {"-9223372036854775808", std::nullopt, INT64_MIN, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt, std::nullopt},  // untrimmed
        {"1 ", std::nullopt, std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarnwick::parse_i32(c.text), c.i32) << c.text;
        EXPECT_EQ(tarnwick::parse_i64(c.text), c.i64) << c.text;
        EXPECT_EQ(tarnwick::parse_u32(c.text), c.u32) << c.text;
    }
}

TEST(ReadInteger, TrimsAndGivesZeroWhenUnreadable) {
    struct Case {
        std::string_view text;
        std::int32_t value;
    };
    const Case cases[] = {
        {" 12\t", 12},
        {"\xC2\xA0-3\xE3\x80\x80", -3},  // no-break space, ideographic space
        {"\v+4\f", 4},
        {"2147483648", 0},
        {"x", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarnwick::read_int(c.text), c.value) << c.text;
        // The table has one expected value per row, and 2147483648 is the row where the widths
        // differ: one past the 32-bit maximum, it reads as 0 there but fits in 64 bits.
        EXPECT_EQ(tarnwick::read_i64(c.text), c.text == "2147483648" ? 2147483648LL : c.value) << c.text;
    }
}

// The short whole numbers read apart from lumo's parser must read to its values, bit for bit.
TEST(ParseFloat, AgreesWithTheGeneralParser) {
    // 16777217 is 2^24 + 1 and 9007199254740993 is 2^53 + 1, the first whole numbers that float
    // and double cannot hold, so rounding has to agree too.
    const std::string_view texts[] = {
        "0", "-0", "+0", "7", "+5", "-12", "0012", "999999", "1000000", "16777217", "-16777217",
        "999999999999999", "1000000000000000", "9007199254740993", "123456789012345678901",
        "1.5", ".5", "5.", "-.5", "1e5", "1E-3", "3.4e38", "3.5e38", "1e400", "1e-400",
        "nan", "-nan", "inf", "-Infinity", "", "+", "-", "--1", "+-1", "1 ", " 1", "1,5", "0x10", "1e", ".",
    };
    for (const auto text : texts) {
        const auto f64 = tarnwick::parse_f64(text);
        const auto general_f64 = lumo::parse_f64(text);
        ASSERT_EQ(f64.has_value(), general_f64.has_value()) << text;
        if (f64) {
            // Compared as bits because NaN is unequal to itself and -0.0 equals 0.0, so a plain
            // comparison would fail on the first and miss a lost sign on the second.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*f64), std::bit_cast<std::uint64_t>(*general_f64)) << text;
        }

        const auto f32 = tarnwick::parse_f32(text);
        const auto general_f32 = lumo::parse_f32(text);
        ASSERT_EQ(f32.has_value(), general_f32.has_value()) << text;
        if (f32) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*f32), std::bit_cast<std::uint32_t>(*general_f32)) << text;
        }
    }
    // Agreement alone would not show a sign that both parsers dropped. A whole number read through
    // an integer loses the sign of zero unless it is put back.
    EXPECT_TRUE(std::signbit(*tarnwick::parse_f32("-0")));
    EXPECT_TRUE(std::signbit(*tarnwick::parse_f64("-0")));
}

TEST(ReadFloat, TrimsAndGivesZeroWhenUnreadable) {
    struct Case {
        std::string_view text;
        double value;
    };
    // "1 2" reads as 0, not 1: white space is removed only at the ends, and what remains must be a
    // number as a whole.
    const Case cases[] = {
        {" 12\t", 12.0},
        {"\xC2\xA0" "2.5\xE2\x80\x83", 2.5},
        {"\r-3\n", -3.0},
        {"x", 0.0},
        {"", 0.0},
        {"1 2", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarnwick::read_float(c.text), c.value) << c.text;
        // The expected values are exact in both widths, so the cast adds no rounding.
        EXPECT_EQ(tarnwick::read_f32(c.text), static_cast<float>(c.value)) << c.text;
    }
}

} // namespace
