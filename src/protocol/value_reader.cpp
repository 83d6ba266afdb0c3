/*
 * Turns one held JSON value into a C++ scalar, or into an error text that describes the value and
 * names the expected type. Each reader asks the value for the kinds it accepts, in turn, and falls
 * through to the type error when none is held. The message builders at the top are shared, so the
 * wording stays uniform.
 */
#include "src/protocol/value_reader.hpp"

#include <fmt/format.h>

#include <limits>

namespace lumo::protocol {

std::string invalid_type(const JsonValue& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(const JsonValue& value, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::string in_sequence(std::size_t count) {
    return count == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", count);
}

Result<bool> read_bool(const JsonValue& value) {
    if (const auto* b = value.as<bool>()) return *b;
    return fail(invalid_type(value, "a boolean"));
}

// Each kind is cast straight to float, so an integer is rounded once, not first to double and then
// again.
Result<float> read_f32(const JsonValue& value) {
    // Beyond the f32 range the nearest value is an infinity of the same sign.
    if (const auto* u = value.as<std::uint64_t>()) return static_cast<float>(*u);
    if (const auto* i = value.as<std::int64_t>()) return static_cast<float>(*i);
    if (const auto* d = value.as<double>()) return static_cast<float>(*d);
    return fail(invalid_type(value, "f32"));
}

// Integers above 2^53 may lose their last digits: 9007199254740993 reads as 9007199254740992.
Result<double> read_f64(const JsonValue& value) {
    if (const auto* u = value.as<std::uint64_t>()) return static_cast<double>(*u);
    if (const auto* i = value.as<std::int64_t>()) return static_cast<double>(*i);
    if (const auto* d = value.as<double>()) return *d;
    return fail(invalid_type(value, "f64"));
}

namespace {

template <class I>
Result<I> read_integer(const JsonValue& value, std::string_view expected) {
    using limits = std::numeric_limits<I>;
    if (const auto* u = value.as<std::uint64_t>()) {
        // Compared at 64 bits before narrowing: 2147483648 read as i32 is refused here and does
        // not wrap to a negative number.
        if (*u > static_cast<std::uint64_t>(limits::max())) return fail(invalid_value(value, expected));
        return static_cast<I>(*u);
    }
    if (const auto* i = value.as<std::int64_t>()) {
        // For u32 the lower limit is 0, so -1 gives "invalid value", not "invalid type".
        if (*i < static_cast<std::int64_t>(limits::min()) || *i > static_cast<std::int64_t>(limits::max())) {
            return fail(invalid_value(value, expected));
        }
        return static_cast<I>(*i);
    }
    return fail(invalid_type(value, expected));
}

} // namespace

Result<std::uint32_t> read_u32(const JsonValue& value) { return read_integer<std::uint32_t>(value, "u32"); }

Result<std::int32_t> read_i32(const JsonValue& value) { return read_integer<std::int32_t>(value, "i32"); }

Result<std::string> read_string(const JsonValue& value) {
    if (const auto* s = value.as<std::string>()) return *s;
    return fail(invalid_type(value, "a string"));
}

} // namespace lumo::protocol
