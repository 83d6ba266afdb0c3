#pragma once
// Conversion of a held JSON value to a field's type, with the reader's error texts. A refused
// value gives "invalid type: {}, expected {}" naming the value and the type; an integer of the
// right kind beyond the type's range gives "invalid value: {}, expected {}".

#include "platform/sys/error.hpp"
#include "src/protocol/json_value.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lumo::protocol {

std::string invalid_type(const JsonValue& value, std::string_view expected);
std::string invalid_value(const JsonValue& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "1 element in sequence", "{} elements in sequence".
std::string in_sequence(std::size_t count);

Result<bool> read_bool(const JsonValue& value);
Result<float> read_f32(const JsonValue& value);      // every number kind, to the nearest f32
Result<double> read_f64(const JsonValue& value);
Result<std::uint32_t> read_u32(const JsonValue& value);  // integers only
Result<std::int32_t> read_i32(const JsonValue& value);   // integers only
Result<std::string> read_string(const JsonValue& value);

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};

// Reads a value as T. Optionals take null as none; lists must be arrays; records are read by a
// `read_record(value, std::type_identity<T>)` found beside the record.
template <class T>
Result<T> read_as(const JsonValue& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return read_bool(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return read_f32(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return read_f64(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return read_u32(value);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return read_i32(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return read_string(value);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        auto text = read_string(value);
        if (!text) return std::unexpected(std::move(text.error()));
        return std::filesystem::path(std::move(*text));
    } else if constexpr (is_optional<T>::value) {
        if (value.is_null()) return T{};
        auto inner = read_as<typename T::value_type>(value);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return T{std::move(*inner)};
    } else if constexpr (is_vector<T>::value) {
        const auto* items = value.as<JsonArray>();
        if (!items) return fail(invalid_type(value, "a sequence"));
        T out;
        out.reserve(items->size());
        for (const auto& item : *items) {
            auto element = read_as<typename T::value_type>(item);
            if (!element) return std::unexpected(std::move(element.error()));
            out.push_back(std::move(*element));
        }
        return out;
    } else {
        return read_record(value, std::type_identity<T>{});
    }
}

} // namespace lumo::protocol
