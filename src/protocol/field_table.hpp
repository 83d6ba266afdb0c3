#pragma once
// One table drives both directions of a record's JSON form: each entry names a field's key, its
// member and whether it may be left out. The writer emits the entries in table order; the reader
// takes an object (keys in any order, unknown keys skipped, a repeated key refused) or an array
// (the fields by position) and builds the whole record or one error.

#include "platform/sys/error.hpp"
#include "src/protocol/json_value.hpp"
#include "src/protocol/json_writer.hpp"
#include "src/protocol/value_reader.hpp"

#include <fmt/format.h>

#include <array>
#include <cassert>
#include <span>
#include <string>
#include <string_view>

namespace lumo::protocol {

enum class Presence {
    Required,   // a missing key or element is an error
    Optional,   // a missing key is none; in an array the element must still be there
    Defaulted,  // a missing key, or a missing element at the end of an array, keeps the default
};

template <class S>
struct Field {
    std::string_view key;
    Presence presence;
    Result<void> (*read)(const JsonValue&, S&);
    void (*write)(JsonWriter&, const S&);
};

template <auto Member> struct member_of;
template <class S, class T, T S::*M>
struct member_of<M> {
    using record = S;
    using type = T;
};

// Writes a value of one of the field types; records are written by a `write_record(writer,
// record)` found beside the record.
template <class T>
void write_value(JsonWriter& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out.boolean(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        out.number(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.string(value);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        out.path(value);
    } else if constexpr (is_optional<T>::value) {
        if (value) {
            write_value(out, *value);
        } else {
            out.null();
        }
    } else if constexpr (is_vector<T>::value) {
        out.raw("[");
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i) out.raw(",");
            write_value(out, value[i]);
        }
        out.raw("]");
    } else {
        write_record(out, value);
    }
}

// A table entry for `Member`; optionals are Optional and everything else Required unless said.
template <auto Member>
constexpr Field<typename member_of<Member>::record> field(
    std::string_view key,
    Presence presence = is_optional<typename member_of<Member>::type>::value ? Presence::Optional
                                                                             : Presence::Required) {
    using S = typename member_of<Member>::record;
    using T = typename member_of<Member>::type;
    return {
        key,
        presence,
        [](const JsonValue& value, S& record) -> Result<void> {
            auto read = read_as<T>(value);
            if (!read) return std::unexpected(std::move(read.error()));
            record.*Member = std::move(*read);
            return {};
        },
        [](JsonWriter& out, const S& record) { write_value(out, record.*Member); },
    };
}

// `"key":value` for each entry, comma separated; `first` says whether nothing precedes them.
template <class S>
void write_members(JsonWriter& out, const S& record, std::span<const Field<S>> fields, bool first) {
    for (const auto& f : fields) {
        out.key(f.key, first);
        f.write(out, record);
        first = false;
    }
}

// Reads a record from an object or an array. `expecting` names the record in messages
// ("struct variant Command::Seek", "struct VFile"); its array form is that name followed by
// " with N elements". Fields not read keep the value a default-constructed record gives them.
template <class S>
Result<S> read_fields(const JsonValue& content, std::span<const Field<S>> fields, std::string_view expecting) {
    S record{};
    if (const auto* members = content.as<JsonObject>()) {
        std::array<bool, 32> seen{};
        assert(fields.size() <= seen.size());
        for (const auto& [key, value] : *members) {
            std::size_t i = 0;
            while (i < fields.size() && fields[i].key != key) ++i;
            if (i == fields.size()) continue;
            if (seen[i]) return fail(duplicate_field(key));
            if (auto read = fields[i].read(value, record); !read) return std::unexpected(std::move(read.error()));
            seen[i] = true;
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!seen[i] && fields[i].presence == Presence::Required) return fail(missing_field(fields[i].key));
        }
        return record;
    }
    if (const auto* items = content.as<JsonArray>()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i < items->size()) {
                if (auto read = fields[i].read((*items)[i], record); !read) {
                    return std::unexpected(std::move(read.error()));
                }
            } else if (fields[i].presence != Presence::Defaulted) {
                const auto n = fields.size();
                return fail(invalid_length(i, fmt::format("{} with {} element{}", expecting, n, n == 1 ? "" : "s")));
            }
        }
        if (items->size() > fields.size()) return fail(invalid_length(items->size(), in_sequence(fields.size())));
        return record;
    }
    return fail(invalid_type(content, expecting));
}

// A variant without fields: an object's entries are ignored, an array must hold nothing more.
inline Result<void> read_unit(const JsonValue& content) {
    if (const auto* items = content.as<JsonArray>(); items && !items->empty()) {
        return fail(invalid_length(items->size(), in_sequence(0)));
    }
    return {};
}

} // namespace lumo::protocol
