/*
 * Checks UTF-8 validation, repair, lower-casing and encoding. Texts are written as escaped bytes,
 * so the tests do not depend on the source file's encoding and can hold malformed input. The
 * replacement character U+FFFD, bytes EF BF BD, stands in both for bad bytes in repaired text and
 * for code points that cannot be encoded.
 */
#include "platform/sys/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, ValidityFollowsTheWellFormedTable) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xE6\x97\xA5\xE5\xBF\x97", true},     // 日志
        {"\xF0\x9F\x8E\xB5", true},             // U+1F3B5
        {"\xF4\x8F\xBF\xBF", true},             // U+10FFFF
        {"\xC0\xAF", false},                    // overlong '/'
        {"\xE0\x80\xAF", false},                // overlong, three bytes
        {"\xED\xA0\x80", false},                // surrogate U+D800
        {"\xF4\x90\x80\x80", false},            // past U+10FFFF
        {"\xE6\x97", false},                    // cut short
        {"\x80", false},                        // lone continuation
        {"\xFF", false},
        {std::string_view("a\0b", 3), true},
    };
    // The text is printed through PrintToString because many cases are not valid UTF-8 and one
    // holds a zero byte.
    for (const auto& c : cases) EXPECT_EQ(lumo::utf8::is_valid(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8, MakeValidReplacesEachBadByte) {
    EXPECT_EQ(lumo::utf8::make_valid("ok"), "ok");
    // The literals are split because a hex escape takes every hex digit that follows: "\xFFb"
    // would be read as one escape that is too large.
    EXPECT_EQ(lumo::utf8::make_valid("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Replacement goes by byte, not by sequence: the two bytes of a character cut short give two
    // replacement characters.
    EXPECT_EQ(lumo::utf8::make_valid("\xE6\x97" "x"), "\xEF\xBF\xBD\xEF\xBF\xBD" "x");
    EXPECT_TRUE(lumo::utf8::is_valid(lumo::utf8::make_valid("\xC0\xAF\xED\xA0\x80")));
    // Starting at 99 shows that the count is set, not added to; the clean text below brings it
    // back to 0.
    std::size_t replaced = 99;
    EXPECT_EQ(lumo::utf8::make_valid("\xE6\x97" "x\xFF", replaced), "\xEF\xBF\xBD\xEF\xBF\xBD" "x\xEF\xBF\xBD");
    EXPECT_EQ(replaced, 3u);
    EXPECT_EQ(lumo::utf8::make_valid("ok", replaced), "ok");
    EXPECT_EQ(replaced, 0u);
}

TEST(Utf8, LowerCaseIsFullUnicode) {
    // Lower-casing may change the length: the two bytes of İ become three, an i and a combining
    // dot, so callers cannot reuse byte offsets from the original text.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"HitCircle@2X.PNG", "hitcircle@2x.png"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                  // ÉTÉ
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                      // İ: one code point to two
        {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},  // ПРИ
        {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                            // fullwidth A
        {"\xE5\xBC\xBE", "\xE5\xBC\xBE"},                            // no case
        {"A\xFF" "B", "a\xFF" "b"},                                    // bad bytes stay
    };
    for (const auto& [text, lower] : cases) EXPECT_EQ(lumo::utf8::to_lower(text), lower) << text;
}

TEST(Utf8, AppendEncodesEveryLength) {
    std::string out;
    // The first four take one, two, three and four bytes. The surrogate D800 and 110000, one past
    // the last code point, have no encoding and each append U+FFFD instead.
    for (const char32_t c : {U'A', U'\u00E9', U'\u65E5', U'\U0001F3B5', char32_t{0xD800}, char32_t{0x110000}}) {
        lumo::utf8::append(out, c);
    }
    EXPECT_EQ(out, "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
