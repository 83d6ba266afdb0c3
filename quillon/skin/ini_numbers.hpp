#pragma once
// The integer forms skin.ini values are read in: decimal digits only, an optional sign where
// the value allows one, nothing else, and a value out of the type's range refused rather than
// wrapped.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon::skin {

// An optional "+", then digits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);
// An optional "+" or "-", then digits.
std::optional<std::int64_t> parse_signed(std::string_view text);

// A colour channel: an unsigned value of at most 255.
std::optional<std::uint8_t> parse_channel(std::string_view text);

} // namespace quillon::skin
