#include "tarnwick/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Trim, RemovesUnicodeSpaceAtBothEnds) {
    struct Case { std::string_view in, out; };
    const Case cases[] = {
        {"  a b \r\n", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},     // no-break space, ideographic space
        {"\xE2\x80\x83" "y", "y"},            // em space
        {"\xEF\xBB\xBFz", "\xEF\xBB\xBFz"},   // a byte-order mark is not white space
        {"", ""},
        {" \t ", ""},
        {"\xC3\xA9 ", "\xC3\xA9"},
        {"\x80 ", "\x80"},                    // a stray continuation byte is text
    };
    for (const auto& c : cases) EXPECT_EQ(tarnwick::trim(c.in), c.out) << c.in;
}

TEST(TrimQuotes, StripsEveryOuterQuote) {
    EXPECT_EQ(tarnwick::trim_quotes("\"\"bg.jpg\""), "bg.jpg");
    EXPECT_EQ(tarnwick::trim_quotes("a\"b"), "a\"b");
    EXPECT_EQ(tarnwick::trim_quotes("\"\"\""), "");
    EXPECT_EQ(tarnwick::trim_quotes("plain"), "plain");
}

} // namespace
