#pragma once
// Reading the part number out of a judge event's label ("tick3", "repeat+5").

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillon {

// For "tick" or "repeat" followed by a decimal number (an optional leading "+", nothing else):
// that number. Nothing for every other label.
std::optional<std::size_t> labelled_part(std::string_view label);

// The unsigned decimal number from the label's first digit to its end; 0 when the label has no
// digit or that text is not a number.
std::size_t part_number_from_first_digit(std::string_view label);

} // namespace quillon
