#pragma once
// UTF-8 well-formedness, as JSON text requires it: no overlong forms, no surrogates, nothing
// beyond U+10FFFF.

#include <cstddef>
#include <string_view>

namespace lumo::protocol {

// Length of the well-formed sequence that starts at `at`, or 0 when the bytes there form none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

} // namespace lumo::protocol
