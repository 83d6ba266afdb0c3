#pragma once
// Walking UTF-8 text one code point at a time without allocating.

#include <cstddef>
#include <string_view>

namespace quillon {

inline constexpr char32_t replacement_character = 0xFFFD;

// The code point at text[i], advancing i past it; a malformed sequence gives U+FFFD and
// advances one byte.
char32_t next_code_point(std::string_view text, std::size_t& i);

bool is_valid_utf8(std::string_view text);

} // namespace quillon
