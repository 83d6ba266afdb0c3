// Reading the record from JSON text: the object form (keys in any order, unknown keys skipped,
// defaulted keys omitted) and the array form (values by position). Any fault refuses the whole
// text; nothing read before it survives.

#include "src/settings/json_tree.hpp"
#include "src/settings/settings.hpp"
#include "src/settings/settings_fields.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace lumo {
namespace {

using Kind = JsonNode::Kind;
using settings_fields::field_count;
using settings_fields::for_each_field;
using settings_fields::min_positional;

using Status = Result<void>;

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return "a boolean";
        case Kind::Integer:
        case Kind::Unsigned: return "an integer";
        case Kind::Float: return "a float";
        case Kind::String: return "a string";
        case Kind::Array: return "an array";
        case Kind::Object: return "an object";
    }
    return "a value";
}

std::unexpected<Error> wrong_kind(std::string_view expected, const JsonNode& node) {
    return fail(fmt::format("expected {}, found {}", expected, kind_name(node.kind)));
}

Status read_value(const JsonNode& node, bool& out) {
    if (node.kind != Kind::Bool) return wrong_kind("a boolean", node);
    out = node.boolean;
    return {};
}

Status read_value(const JsonNode& node, std::string& out) {
    if (node.kind != Kind::String) return wrong_kind("a string", node);
    out = node.text;
    return {};
}

// The nearest 32-bit float to the number: a float literal is rounded once from its decimal text
// (not through a double); beyond the largest float it is the largest float, so that what is read
// can be written back as a number.
Status read_value(const JsonNode& node, float& out) {
    switch (node.kind) {
        case Kind::Integer: out = static_cast<float>(node.integer); return {};
        case Kind::Unsigned: out = static_cast<float>(node.unsigned_value); return {};
        case Kind::Float: {
            const char* first = node.text.data();
            const char* last = first + node.text.size();
            const auto [end, ec] = std::from_chars(first, last, out);
            if (ec != std::errc{} || end != last) {
                const double wide = node.real;
                constexpr double largest = std::numeric_limits<float>::max();
                out = static_cast<float>(std::clamp(wide, -largest, largest));
            }
            return {};
        }
        default: return wrong_kind("a number", node);
    }
}

Status read_value(const JsonNode& node, double& out) {
    switch (node.kind) {
        case Kind::Integer: out = static_cast<double>(node.integer); return {};
        case Kind::Unsigned: out = static_cast<double>(node.unsigned_value); return {};
        case Kind::Float: out = node.real; return {};
        default: return wrong_kind("a number", node);
    }
}

template <class U>
    requires std::is_unsigned_v<U>
Status read_value(const JsonNode& node, U& out) {
    constexpr std::uint64_t largest = std::numeric_limits<U>::max();
    const auto expected = fmt::format("an integer from 0 to {}", largest);
    switch (node.kind) {
        case Kind::Unsigned:
            if (node.unsigned_value > largest) return fail(fmt::format("{} is out of range: expected {}", node.unsigned_value, expected));
            out = static_cast<U>(node.unsigned_value);
            return {};
        case Kind::Integer:
            if (node.integer < 0) return fail(fmt::format("{} is out of range: expected {}", node.integer, expected));
            out = static_cast<U>(node.integer);
            return {};
        default: return wrong_kind(expected, node);
    }
}

template <class T>
Status read_value(const JsonNode& node, std::optional<T>& out) {
    if (node.kind == Kind::Null) {
        out.reset();
        return {};
    }
    T value{};
    if (auto status = read_value(node, value); !status) return status;
    out = std::move(value);
    return {};
}

// A name, or an object whose only key is a name and whose value is null.
Status read_value(const JsonNode& node, PlayMode& out) {
    const std::string* name = nullptr;
    if (node.kind == Kind::String) {
        name = &node.text;
    } else if (node.kind == Kind::Object && node.members.size() == 1 && node.members[0].value.kind == Kind::Null) {
        name = &node.members[0].key;
    } else {
        return wrong_kind("a play mode name", node);
    }
    const auto mode = parse_play_mode(*name);
    if (!mode) return fail(fmt::format("unknown play mode \"{}\": expected single_loop, list_order or random", *name));
    out = *mode;
    return {};
}

template <class Record>
Result<Record> read_record(const JsonNode& node);

Status read_value(const JsonNode& node, std::vector<SavedTrack>& out) {
    if (node.kind != Kind::Array) return wrong_kind("an array", node);
    out.clear();
    out.reserve(node.items.size());
    for (std::size_t i = 0; i < node.items.size(); ++i) {
        auto track = read_record<SavedTrack>(node.items[i]);
        if (!track) return std::unexpected(std::move(track.error()).context(fmt::format("entry {}", i + 1)));
        out.push_back(std::move(*track));
    }
    return {};
}

template <class Record>
Result<Record> read_object(const JsonNode& node) {
    Record record{};
    std::bitset<field_count<Record>> seen;
    for (const auto& [key, value] : node.members) {
        Status status;
        std::size_t index = 0;
        for_each_field(record, [&](std::string_view name, auto& field, bool) {
            if (name == key) {
                if (seen[index]) {
                    status = fail("the key occurs twice");
                } else {
                    seen.set(index);
                    status = read_value(value, field);
                }
            }
            ++index;
        });
        if (!status) return std::unexpected(std::move(status.error()).context(fmt::format("key \"{}\"", key)));
    }
    Status missing;
    std::size_t index = 0;
    for_each_field(record, [&](std::string_view name, auto&, bool required) {
        if (missing && required && !seen[index]) missing = fail(fmt::format("missing key \"{}\"", name));
        ++index;
    });
    if (!missing) return std::unexpected(std::move(missing.error()));
    return record;
}

template <class Record>
Result<Record> read_array(const JsonNode& node) {
    const std::size_t count = node.items.size();
    if (count < min_positional<Record> || count > field_count<Record>) {
        return fail(fmt::format("an array of {} values: expected {} to {}", count, min_positional<Record>,
                                field_count<Record>));
    }
    Record record{};
    Status status;
    std::size_t index = 0;
    for_each_field(record, [&](std::string_view name, auto& field, bool) {
        if (status && index < count) {
            status = read_value(node.items[index], field);
            if (!status) status = std::unexpected(std::move(status.error()).context(fmt::format("value {} (\"{}\")", index + 1, name)));
        }
        ++index;
    });
    if (!status) return std::unexpected(std::move(status.error()));
    return record;
}

template <class Record>
Result<Record> read_record(const JsonNode& node) {
    if (node.kind == Kind::Object) return read_object<Record>(node);
    if (node.kind == Kind::Array) return read_array<Record>(node);
    return wrong_kind("an object or an array", node);
}

} // namespace

Result<Settings> Settings::deserialize(std::string_view text) {
    auto tree = parse_json_tree(text);
    if (!tree) return std::unexpected(std::move(tree.error()));
    return read_record<Settings>(*tree);
}

} // namespace lumo
