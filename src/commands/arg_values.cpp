/*
 * Turns JSON nodes into typed argument values, or into an error that says what was given and what
 * was wanted, such as "true is not a string". Each reader picks by the node's kind and sends a
 * mismatch through is_not, which words the value with describe_value. Integers are strict and
 * refused when out of range, while floating-point numbers are clamped into range.
 */
#include "src/commands/arg_values.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace lumo::commands {
namespace {

using Kind = JsonNode::Kind;

// Longer strings are named by their kind: the text goes back to the page, which shows it.
constexpr std::size_t quoted_string_limit = 40;

std::unexpected<Error> is_not(const JsonNode& value, std::string_view what) {
    return fail(fmt::format("{} is not {}", describe_value(value), what));
}

template <class U>
Result<U> read_unsigned(const JsonNode& value) {
    constexpr std::uint64_t largest = std::numeric_limits<U>::max();
    static const std::string what = fmt::format("an integer from 0 to {}", largest);
    // The comparison is made in 64 bits before narrowing, so for 32 bits 4294967296 is refused
    // instead of wrapping to 0. Kind Float is not accepted, even for a whole number.
    if (value.kind == Kind::Unsigned && value.unsigned_value <= largest) return static_cast<U>(value.unsigned_value);
    // "-0" reads as a signed integer zero.
    if (value.kind == Kind::Integer && value.integer == 0) return U{0};
    return is_not(value, what);
}

template <class F>
F clamp_finite(double wide) {
    constexpr double largest = std::numeric_limits<F>::max();
    // NaN is handled first because std::clamp would pass it through: every comparison with it is
    // false.
    if (std::isnan(wide)) return F{0};
    // Clamping comes before the cast, as converting a double beyond the range of float is
    // undefined. For float, 1e300 becomes the largest float.
    return static_cast<F>(std::clamp(wide, -largest, largest));
}

} // namespace

std::string describe_value(const JsonNode& value) {
    switch (value.kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return value.boolean ? "true" : "false";
        case Kind::Integer: return fmt::format("{}", value.integer);
        case Kind::Unsigned: return fmt::format("{}", value.unsigned_value);
        case Kind::Float: return value.text;
        case Kind::String: {
            // The limit counts bytes, not characters. Text with quotes, backslashes or line breaks
            // is not shown either, since it is placed between quotes below without escaping.
            if (value.text.size() > quoted_string_limit || value.text.find_first_of("\"\\\n\r\t") != std::string::npos) {
                return "a string";
            }
            return fmt::format("\"{}\"", value.text);
        }
        case Kind::Array: return "an array";
        case Kind::Object: return "an object";
    }
    // Reached only when kind holds none of the listed values.
    return "a value";
}

Result<bool> read_boolean(const JsonNode& value) {
    if (value.kind == Kind::Bool) return value.boolean;
    return is_not(value, "a boolean");
}

// Integers are accepted too and rounded to the nearest float: above 2^24 not every integer has
// one, so 16777217 gives 16777216.
Result<float> read_f32(const JsonNode& value) {
    switch (value.kind) {
        case Kind::Integer: return static_cast<float>(value.integer);
        case Kind::Unsigned: return static_cast<float>(value.unsigned_value);
        case Kind::Float: {
            // Rounded once from the literal, not through a double; out of range it is clamped.
            float out = 0.0f;
            const char* first = value.text.data();
            const char* last = first + value.text.size();
            const auto [end, ec] = std::from_chars(first, last, out);
            // The whole literal must be consumed. For one like 1e39, from_chars reports out of
            // range and leaves out unchanged, so the double in real is clamped instead.
            if (ec == std::errc{} && end == last && std::isfinite(out)) return out;
            return clamp_finite<float>(value.real);
        }
        default: return is_not(value, "a number");
    }
}

Result<double> read_f64(const JsonNode& value) {
    switch (value.kind) {
        case Kind::Integer: return static_cast<double>(value.integer);
        case Kind::Unsigned: return static_cast<double>(value.unsigned_value);
        case Kind::Float: return std::isfinite(value.real) ? value.real : clamp_finite<double>(value.real);
        default: return is_not(value, "a number");
    }
}

Result<std::uint32_t> read_u32(const JsonNode& value) { return read_unsigned<std::uint32_t>(value); }

Result<std::uint64_t> read_u64(const JsonNode& value) { return read_unsigned<std::uint64_t>(value); }

Result<std::string> read_text(const JsonNode& value) {
    if (value.kind == Kind::String) return value.text;
    return is_not(value, "a string");
}

// The first bad element ends the reading with an error and no partial list is returned. Positions
// count from 0: [5, 6, -1] fails with "element 2: -1 is not an integer from 0 to
// 18446744073709551615".
Result<std::vector<std::uint64_t>> read_u64_list(const JsonNode& value) {
    if (value.kind != Kind::Array) return is_not(value, "an array of integers from 0 to 18446744073709551615");
    std::vector<std::uint64_t> out;
    out.reserve(value.items.size());
    for (std::size_t i = 0; i < value.items.size(); ++i) {
        auto item = read_u64(value.items[i]);
        if (!item) return fail(fmt::format("element {}: {}", i, item.error().root()));
        out.push_back(*item);
    }
    return out;
}

} // namespace lumo::commands
