#pragma once
// The bytes of a skin.ini as text. Skins in the wild are saved as UTF-8, as UTF-16 with a
// byte-order mark, and in legacy code pages; none of them should lose the skin. UTF-16 is decoded
// by its mark; anything else is read as UTF-8 with each ill-formed byte replaced by U+FFFD. Code
// pages are not guessed: every key and ASCII value then reads exactly, and only non-ASCII text
// such as a name shows the replacement character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::skin {

enum class IniEncoding : std::uint8_t { Utf8, Utf16Le, Utf16Be };

std::string_view encoding_name(IniEncoding encoding);  // "utf-8", "utf-16le", "utf-16be"

struct IniText {
    std::string text;  // valid UTF-8
    IniEncoding encoding = IniEncoding::Utf8;
    std::size_t replaced = 0;  // code units or bytes that became U+FFFD
};

// A UTF-8 byte-order mark stays in the text: the line rules drop it. A UTF-16 one is the
// encoding's mark and is removed.
IniText skin_ini_text(std::string_view bytes);

} // namespace quillon::skin
