#pragma once
// A JSON document as read, before any meaning is given to it: numbers keep their kind (negative
// integer, unsigned integer, or float with its literal text) and objects keep every key in file
// order, repeats included, so that the reader can refuse a repeated key and a number of the
// wrong kind exactly.

#include "platform/sys/error.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct JsonMember;

struct JsonNode {
    enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;    // Integer: a negative integer (or -0)
    std::uint64_t unsigned_value = 0;
    double real = 0.0;           // Float: the value, `text` its literal
    std::string text;            // String: the value
    std::vector<JsonNode> items;
    // A vector may name an element type that is not complete yet; a std::pair holding the node
    // may not, as its constructors' constraints ask about the node while it is being defined.
    std::vector<JsonMember> members;
};

struct JsonMember {
    std::string key;
    JsonNode value;
};

// Deeper nesting than this refuses the text (the tree is walked recursively).
inline constexpr std::size_t json_max_depth = 128;

// Parses one JSON value filling the whole text (blanks around it allowed). A byte-order mark,
// trailing text, a syntax error, ill-formed UTF-8 or nesting past `json_max_depth` is an error.
Result<JsonNode> parse_json_tree(std::string_view text);

} // namespace lumo
