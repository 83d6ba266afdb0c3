/*
 * Parses whole strings as decimal integers. Each public function removes at most one sign and
 * passes the rest to a shared digit loop with its own upper limit; a stray character, including
 * white space, refuses the whole text.
 */
#include "quillon/skin/ini_numbers.hpp"

#include <limits>

namespace quillon::skin {
namespace {

// Digits only, at least one, at most `limit`.
std::optional<std::uint64_t> digits_up_to(std::string_view text, std::uint64_t limit) {
    // This also refuses a lone sign, which is empty once the sign is removed.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, so value never wraps. With limit 255, "256" arrives here with
        // value 25 and digit 6, and 25 > (255 - 6) / 10 = 24 refuses it; "255" passes, as 25 is
        // not above 25. The limit must be at least 9, or the subtraction could wrap.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    return digits_up_to(text, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::int64_t> parse_signed(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative range reaches one further than the positive one, so 9223372036854775808 is
    // accepted only after a minus sign.
    const auto magnitude = digits_up_to(text, negative ? max + 1 : max);
    if (!magnitude) return std::nullopt;
    // Negating in unsigned arithmetic keeps the smallest value (-2^63) defined.
    return negative ? static_cast<std::int64_t>(0 - *magnitude) : static_cast<std::int64_t>(*magnitude);
}

// A minus sign is not removed here, so even "-0" is refused.
std::optional<std::uint8_t> parse_channel(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    const auto value = digits_up_to(text, 255);
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

} // namespace quillon::skin
