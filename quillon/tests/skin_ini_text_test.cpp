// Turning the bytes of a skin.ini into text: UTF-16 by its byte-order mark, anything else as
// UTF-8 with the unreadable bytes replaced.

#include "quillon/skin/decoder.hpp"
#include "quillon/skin/ini_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillon::skin::ini_text_test {
namespace {

using namespace std::string_literals;

// UTF-16 code units as bytes in the given order.
std::string utf16(std::u16string_view units, bool big_endian) {
    std::string out;
    // A character past U+FFFF is already two units in a u"" literal, so U+1F3B5 arrives as D83C
    // DFB5 and gives four bytes without special handling.
    for (const char16_t u : units) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        // The braces build a two-character string even when a byte is zero, so "A" in big-endian
        // order becomes 00 41 and the zero is kept.
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

TEST(SkinIniText, Decodes) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string text;
        IniEncoding encoding;
        std::size_t replaced;
    };
    // Every unreadable piece becomes one U+FFFD (EF BF BD) and counts once. In the Shift-JIS row
    // 83 65 83 58, each 83 is replaced while 65 and 58 survive as "e" and "X". A UTF-16 mark is
    // dropped from the text, a UTF-8 mark stays. The s suffix keeps embedded zero bytes, and the
    // split literals stop a hex escape from swallowing the "A".
    const Case cases[] = {
        {"plain", "Name: a", "Name: a", IniEncoding::Utf8, 0},
        {"UTF-8 mark kept", "\xEF\xBB\xBFName", "\xEF\xBB\xBFName", IniEncoding::Utf8, 0},
        {"Windows-1252 name", "Name: Caf\xE9 \x93x\x94", "Name: Caf\xEF\xBF\xBD \xEF\xBF\xBDx\xEF\xBF\xBD",
         IniEncoding::Utf8, 3},
        {"Shift-JIS name", "Name: \x83\x65\x83\x58", "Name: \xEF\xBF\xBD" "e\xEF\xBF\xBDX", IniEncoding::Utf8, 2},
        {"UTF-16BE", utf16(u"\uFEFFName: \u5F3E\U0001F3B5\r\n", true), "Name: \xE5\xBC\xBE\xF0\x9F\x8E\xB5\r\n",
         IniEncoding::Utf16Be, 0},
        {"UTF-16LE", utf16(u"\uFEFFA\u00E9", false), "A\xC3\xA9", IniEncoding::Utf16Le, 0},
        {"lone high surrogate", utf16(u"\uFEFF", false) + "\x00\xD8" "A\x00"s, "\xEF\xBF\xBD" "A",
         IniEncoding::Utf16Le, 1},
        {"lone low surrogate", utf16(u"\uFEFF", true) + "\xDC\x00\x00" "A"s, "\xEF\xBF\xBD" "A", IniEncoding::Utf16Be,
         1},
        {"high surrogate at the end", utf16(u"\uFEFF", false) + "\x3D\xD8"s, "\xEF\xBF\xBD", IniEncoding::Utf16Le, 1},
        {"odd last byte", utf16(u"\uFEFFA", false) + "B", "A\xEF\xBF\xBD", IniEncoding::Utf16Le, 1},
        {"mark alone", "\xFF\xFE", "", IniEncoding::Utf16Le, 0},
    };
    for (const auto& c : cases) {
        const auto got = skin_ini_text(c.bytes);
        EXPECT_EQ(got.text, c.text) << c.name;
        EXPECT_EQ(got.encoding, c.encoding) << c.name;
        EXPECT_EQ(got.replaced, c.replaced) << c.name;
    }
}

TEST(SkinIniText, ForeignTextStillReadsEveryAsciiValue) {
    const std::string bytes = utf16(u"\uFEFF[General]\r\nName: \u5F3E\u5E55\r\nVersion: 2.5\r\n[Colours]\r\n"
                                    u"Combo1: 1,2,3\r\n",
                                    true);
    // The byte-order mark must be gone by now, because the text has to begin with the [General]
    // header.
    const auto config = decode_skin_ini(skin_ini_text(bytes).text);
    EXPECT_EQ(config.name, "\xE5\xBC\xBE\xE5\xB9\x95");
    EXPECT_EQ(config.version, 2.5);
    EXPECT_EQ(config.combo_colours.size(), 1u);

    const auto latin = decode_skin_ini(skin_ini_text("Name: Caf\xE9\r\nVersion: 2.2\r\n").text);
    // A bad byte costs only its own character; the line end after it survives, so the Version line
    // still parses.
    EXPECT_EQ(latin.name, "Caf\xEF\xBF\xBD");
    EXPECT_EQ(latin.version, 2.2);
}

} // namespace
} // namespace quillon::skin::ini_text_test
