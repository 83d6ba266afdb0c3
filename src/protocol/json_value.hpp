#pragma once
// A JSON value held as read, before the record it belongs to is known: objects keep every entry
// in order, repeated keys included, and numbers keep the kind their literal had (an unsigned
// integer, a negative integer, or a float).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace lumo::protocol {

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

struct JsonValue {
    using Data = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string,
                              JsonArray, JsonObject>;
    Data data;

    bool is_null() const { return std::holds_alternative<std::monostate>(data); }
    template <class T> const T* as() const { return std::get_if<T>(&data); }
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// How a value is named in a type error: "integer `5`", "string \"a\"", "sequence", ...
std::string describe(const JsonValue& value);

} // namespace lumo::protocol
