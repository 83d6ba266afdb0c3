#pragma once
// The JSON line form shared by commands and events: a tagged union whose tag entry names the
// variant and whose other entries are the variant's fields. `Traits` gives the variant type,
// the tag key, the enum's name for messages, and `Spec<S>` for each alternative S: its wire
// name, whether a line may carry it and whether it can be written, and, for a variant with
// fields, its name and its field table.

#include "platform/sys/error.hpp"
#include "src/protocol/field_table.hpp"
#include "src/protocol/json_writer.hpp"
#include "src/protocol/tagged_line.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumo::protocol {

// Bases of the Spec entries.
struct FromLine {
    static constexpr bool readable = true, writable = true;
};
struct Internal {  // written, but refused when it comes from a line
    static constexpr bool readable = false, writable = true;
};
struct Unsendable {
    static constexpr bool readable = false, writable = false;
};

template <class Traits>
class TaggedUnion {
    using Variant = typename Traits::Variant;
    template <class S> using Spec = typename Traits::template Spec<S>;
    template <std::size_t I> using Alt = std::variant_alternative_t<I, Variant>;
    static constexpr std::size_t size = std::variant_size_v<Variant>;
    using Reader = Result<Variant> (*)(const JsonValue&);

public:
    // The variant a readable name stands for (exact, case-sensitive).
    static Result<std::size_t> variant_of(std::string_view name) {
        for (std::size_t i = 0; i < size; ++i) {
            if (readable[i] && wire_names[i] == name) return i;
        }
        return fail(fmt::format("unknown variant `{}`, expected {}", name, expected_names()));
    }

    static Result<Variant> read(std::string_view line) {
        static const std::string expecting = fmt::format("internally tagged enum {}", Traits::enum_name);
        const TagRules rules{Traits::tag, expecting, &variant_of};
        auto tagged = read_tagged_line(line, rules);
        if (!tagged) return std::unexpected(std::move(tagged.error()));
        return readers[tagged->variant](tagged->body);
    }

    // Appends the variant's line, or returns false (appending nothing) for a variant that
    // cannot be written.
    static bool write(JsonWriter& out, const Variant& value) {
        return std::visit([&]<class S>(const S& record) { return write_alternative(out, record); }, value);
    }

private:
    template <class S>
    static bool write_alternative(JsonWriter& out, const S& record) {
        if constexpr (!Spec<S>::writable) {
            return false;
        } else {
            out.raw("{");
            out.key(Traits::tag, true);
            out.string(Spec<S>::wire);
            if constexpr (!std::is_empty_v<S>) {
                write_members(out, record, std::span<const Field<S>>(Spec<S>::fields), false);
            }
            out.raw("}");
            return true;
        }
    }

    template <std::size_t I>
    static Result<Variant> read_alternative(const JsonValue& body) {
        using S = Alt<I>;
        if constexpr (std::is_empty_v<S>) {
            if (auto unit = read_unit(body); !unit) return std::unexpected(std::move(unit.error()));
            return Variant(std::in_place_index<I>);
        } else {
            static const std::string expecting =
                fmt::format("struct variant {}::{}", Traits::enum_name, Spec<S>::name);
            auto record = read_fields<S>(body, std::span<const Field<S>>(Spec<S>::fields), expecting);
            if (!record) return std::unexpected(std::move(record.error()));
            return Variant(std::in_place_index<I>, std::move(*record));
        }
    }

    template <std::size_t I>
    static constexpr Reader reader_for() {
        if constexpr (Spec<Alt<I>>::readable) {
            return &read_alternative<I>;
        } else {
            return nullptr;  // never named by a line: variant_of refuses it
        }
    }

    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Reader, size>{reader_for<I>()...};
    }(std::make_index_sequence<size>{});
    static constexpr auto wire_names = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, size>{Spec<Alt<I>>::wire...};
    }(std::make_index_sequence<size>{});
    static constexpr auto readable = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool, size>{Spec<Alt<I>>::readable...};
    }(std::make_index_sequence<size>{});

    // "one of `a`, `b`, ..." over the readable names in variant order.
    static const std::string& expected_names() {
        static const std::string text = [] {
            std::string out = "one of ";
            bool first = true;
            for (std::size_t i = 0; i < size; ++i) {
                if (!readable[i]) continue;
                if (!first) out += ", ";
                out += fmt::format("`{}`", wire_names[i]);
                first = false;
            }
            return out;
        }();
        return text;
    }
};

} // namespace lumo::protocol
