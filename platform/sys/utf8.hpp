#pragma once
// UTF-8 well-formedness (overlong forms, surrogates and code points past U+10FFFF are invalid),
// repair, encoding and lower case.

#include <string>
#include <string_view>

namespace lumo::utf8 {

bool is_valid(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD, so that what is written can always
// be read back as UTF-8.
std::string make_valid(std::string_view text);
// The same, counting the replaced bytes in `replaced`.
std::string make_valid(std::string_view text, std::size_t& replaced);

// Full Unicode lower case, the same in every process locale: the one-to-many mapping of U+0130
// (to "i" and U+0307) included. Bytes that are not valid UTF-8 stay as they are. File keys of
// skins and beatmap folders both go through it, so the two lookups agree.
std::string to_lower(std::string_view text);

// Appends the UTF-8 form of a code point (a surrogate or a value past U+10FFFF appends U+FFFD).
void append(std::string& out, char32_t code_point);

} // namespace lumo::utf8
