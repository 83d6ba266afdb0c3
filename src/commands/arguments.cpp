#include "src/commands/arguments.hpp"

#include "src/commands/arg_values.hpp"
#include "src/settings/json_tree.hpp"

#include <fmt/format.h>

namespace lumo::commands {
namespace {

template <class T>
Result<ArgValue> wrap(Result<T> value) {
    if (!value) return std::unexpected(std::move(value.error()));
    return ArgValue{std::move(*value)};
}

Result<ArgValue> read_value(ArgType type, const JsonNode& value) {
    switch (type) {
        case ArgType::boolean: return wrap(read_boolean(value));
        case ArgType::f32: return wrap(read_f32(value));
        case ArgType::f64: return wrap(read_f64(value));
        case ArgType::u32: return wrap(read_u32(value));
        case ArgType::u64: return wrap(read_u64(value));
        case ArgType::text: return wrap(read_text(value));
        case ArgType::u64_list: return wrap(read_u64_list(value));
        case ArgType::batch_add_list: return wrap(read_batch_add_list(value));
    }
    return fail("unknown argument type");
}

} // namespace

std::string missing_key_text(std::string_view name, std::string_view key) {
    return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, name, name, key);
}

std::string mistyped_text(std::string_view name, std::string_view key, std::string_view description) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, name, description);
}

Result<Arguments> read_arguments(const CommandRow& row, std::string_view args_json) {
    const auto specs = row.args();
    if (specs.empty()) return Arguments{};

    // Text that does not parse (a number past the range of a 64-bit float among them) cannot
    // give any key a value: the first key is refused with the parser's description.
    auto parsed = parse_json_tree(args_json);
    if (!parsed) return fail(mistyped_text(row.name, specs.front().key, parsed.error().root()));
    const JsonNode* object = parsed->kind == JsonNode::Kind::Object ? &*parsed : nullptr;

    std::vector<ArgValue> values;
    std::vector<bool> present;
    values.reserve(specs.size());
    present.reserve(specs.size());
    for (const auto& spec : specs) {
        const JsonNode* found = nullptr;
        if (object) {
            for (const auto& member : object->members) {
                if (member.key != spec.key) continue;
                if (found) return fail(mistyped_text(row.name, spec.key, fmt::format("repeated key {}", spec.key)));
                found = &member.value;
            }
        }
        present.push_back(found != nullptr);
        if (!found && !spec.optional) return fail(missing_key_text(row.name, spec.key));
        if (!found || (spec.optional && found->kind == JsonNode::Kind::Null)) {
            values.emplace_back(std::monostate{});
            continue;
        }
        auto value = read_value(spec.type, *found);
        if (!value) return fail(mistyped_text(row.name, spec.key, value.error().root()));
        values.push_back(std::move(*value));
    }
    return Arguments(std::move(values), std::move(present));
}

} // namespace lumo::commands
