/*
 * Turns decimal text into double or float. Both public functions share parse_float, which strips
 * the sign and then tries the cases in turn: short whole numbers, the words for infinity and NaN,
 * and last std::from_chars behind a strict check of the syntax. Text that fits none of these gives
 * nullopt.
 */
#include "platform/sys/num.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace lumo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is lowered, so word must already be in lower case.
bool equals_lower(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != word[i]) return false;
    }
    return true;
}

// Where the first significant digit sits relative to the point, exponent included: above 0 the
// number is at least 1. Used only to tell overflow from underflow once conversion reports either.
long long decimal_magnitude(std::string_view number) {
    // For "0.001e5" there are no integer digits, two leading fraction zeros and exponent 5, giving
    // 3 (the value is 100). "1e-400" gives 1 - 400 = -399.
    std::size_t i = 0;
    long long integer_digits = 0;
    bool seen_nonzero = false;
    long long leading_fraction_zeros = 0;
    for (; i < number.size() && is_digit(number[i]); ++i) {
        if (number[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++integer_digits;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && is_digit(number[i]); ++i) {
            if (!seen_nonzero && number[i] == '0') ++leading_fraction_zeros;
            else seen_nonzero = true;
        }
    }
    long long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
        // These characters are not checked for being digits, since is_decimal_number has already
        // accepted the text.
        for (; i < number.size(); ++i) {
            // Growth stops once the exponent has ten digits, so a very long one cannot overflow
            // long long.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return (integer_digits > 0 ? integer_digits : -leading_fraction_zeros) + exponent;
}

// Checks the digits form: digits, optional point and digits (at least one digit in all),
// optional exponent with at least one digit.
bool is_decimal_number(std::string_view s) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    // Refuses "." and "e5", which have no digit before the exponent.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return i == s.size();
}

template <std::floating_point F>
std::optional<F> parse_float(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const F sign = negative ? F(-1) : F(1);
    // Whole numbers short enough to be exact in F need no rounding: most numbers in data files.
    constexpr std::size_t exact_digits = std::numeric_limits<F>::digits10;
    if (!text.empty() && text.size() <= exact_digits &&
        std::all_of(text.begin(), text.end(), is_digit)) {
        // At most 15 digits for double and 6 for float get here, so the sum fits in 64 bits and
        // converts without rounding.
        std::uint64_t whole = 0;
        for (const char c : text) whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        return sign * static_cast<F>(whole);
    }
    if (equals_lower(text, "inf") || equals_lower(text, "infinity")) {
        return sign * std::numeric_limits<F>::infinity();
    }
    // copysign sets the sign bit itself; multiplying a NaN by -1 is not sure to change it.
    if (equals_lower(text, "nan")) return std::copysign(std::numeric_limits<F>::quiet_NaN(), sign);
    // from_chars alone would take a second minus, as in "+-1", and would stop quietly before
    // trailing text.
    if (!is_decimal_number(text)) return std::nullopt;

    F value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched when out of range, so the result is chosen here:
        // "1e400" has magnitude 401 and becomes infinity, "1e-400" becomes zero.
        value = decimal_magnitude(text) > 0 ? std::numeric_limits<F>::infinity() : F(0);
    } else if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return sign * value;
}

} // namespace

std::optional<double> parse_f64(std::string_view text) { return parse_float<double>(text); }
std::optional<float> parse_f32(std::string_view text) { return parse_float<float>(text); }

} // namespace lumo
