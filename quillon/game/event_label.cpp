/*
 * Turns the digits of an event label into a number, strictly for known prefixes or leniently from
 * the first digit of any label.
 */
#include "quillon/game/event_label.hpp"

#include <algorithm>
#include <charconv>

namespace quillon {
namespace {

std::optional<std::size_t> parse_unsigned(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Rejects overflow and trailing text: "12x" stops before the x.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::size_t> labelled_part(std::string_view label) {
    std::string_view rest;
    if (label.starts_with("tick")) rest = label.substr(4);
    else if (label.starts_with("repeat")) rest = label.substr(6);
    else return std::nullopt;
    // Removes one plus only; from_chars accepts no sign for unsigned values, so "tick++5" gives
    // nothing.
    if (rest.starts_with('+')) rest.remove_prefix(1);
    return parse_unsigned(rest);
}

std::size_t part_number_from_first_digit(std::string_view label) {
    const auto first = std::find_if(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (first == label.end()) return 0;
    // "repeat+5" gives 5, while "tick3x" gives 0.
    return parse_unsigned(label.substr(static_cast<std::size_t>(first - label.begin()))).value_or(0);
}

} // namespace quillon
