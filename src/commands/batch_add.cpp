#include "src/commands/batch_add.hpp"

#include "src/commands/arg_values.hpp"

#include <fmt/format.h>

#include <array>
#include <span>

namespace lumo::commands {
namespace {

using Kind = JsonNode::Kind;

constexpr std::array<std::string_view, 4> keys = {"setId", "sha2", "mods", "target"};

template <class T>
Result<std::optional<T>> read_optional(const JsonNode& value, Result<T> (*read)(const JsonNode&)) {
    if (value.kind == Kind::Null) return std::optional<T>{};
    auto inner = read(value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>{std::move(*inner)};
}

// The values in key order, none where a key is absent.
Result<BatchAdd> from_values(std::span<const JsonNode* const, 4> values) {
    BatchAdd item;
    const auto wrap = [](std::string_view key, const Error& error) { return fail(fmt::format("{}: {}", key, error.root())); };
    if (!values[0]) return fail("missing key setId");
    auto set_id = read_text(*values[0]);
    if (!set_id) return wrap(keys[0], set_id.error());
    item.set_id = std::move(*set_id);
    if (values[1]) {
        auto sha2 = read_optional(*values[1], read_text);
        if (!sha2) return wrap(keys[1], sha2.error());
        item.sha2 = std::move(*sha2);
    }
    if (values[2]) {
        // Only an absent `mods` means 0; a null one is a mistake of the sender's.
        auto mods = read_u32(*values[2]);
        if (!mods) return wrap(keys[2], mods.error());
        item.mods = *mods;
    }
    if (values[3]) {
        auto target = read_optional(*values[3], read_f64);
        if (!target) return wrap(keys[3], target.error());
        item.target = *target;
    }
    return item;
}

} // namespace

Result<BatchAdd> read_batch_add(const JsonNode& value) {
    std::array<const JsonNode*, 4> values{};
    if (value.kind == Kind::Object) {
        for (const auto& member : value.members) {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (member.key != keys[k]) continue;
                if (values[k]) return fail(fmt::format("repeated key {}", keys[k]));
                values[k] = &member.value;
            }
        }
    } else if (value.kind == Kind::Array) {
        const std::size_t n = value.items.size();
        if (n < 2 || n > 4) return fail(fmt::format("an array of {} values is not an item of 2 to 4 values", n));
        for (std::size_t k = 0; k < n; ++k) values[k] = &value.items[k];
    } else {
        return fail(fmt::format("{} is not an item (an object or an array)", describe_value(value)));
    }
    return from_values(values);
}

Result<std::vector<BatchAdd>> read_batch_add_list(const JsonNode& value) {
    if (value.kind != Kind::Array) return fail(fmt::format("{} is not an array of items", describe_value(value)));
    std::vector<BatchAdd> out;
    out.reserve(value.items.size());
    for (std::size_t i = 0; i < value.items.size(); ++i) {
        auto item = read_batch_add(value.items[i]);
        if (!item) return fail(fmt::format("item {}: {}", i, item.error().root()));
        out.push_back(std::move(*item));
    }
    return out;
}

} // namespace lumo::commands
