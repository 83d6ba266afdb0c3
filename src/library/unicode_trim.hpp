#pragma once
// Trimming as the osu! file formats are read: every Unicode White_Space character counts, not
// only ASCII blanks (names copied from web pages carry no-break spaces).

#include <string_view>

namespace lumo::library {

// The text without white space at either end. Bytes that are not well-formed UTF-8 are never
// white space, so any byte string can be trimmed.
std::string_view trim_unicode_space(std::string_view text);

} // namespace lumo::library
