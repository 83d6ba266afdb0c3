#pragma once
// A command's arguments read out of the JSON text the page sent, key by key in the order of the
// command's table row. The first key that fails stops the reading with the text the page gets:
//   missing (or the arguments are no object):
//     "invalid args `{key}` for command `{name}`: command {name} missing required key {key}"
//   mistyped or out of range:
//     "invalid args `{key}` for command `{name}`: " and the description of the mismatch.
// Text that is not JSON at all is refused at the first key with the parser's description. Keys
// the command does not read are ignored; a key it reads that is given twice is refused, as
// neither value could be told to be the one meant.

#include "platform/sys/error.hpp"
#include "src/commands/batch_add.hpp"
#include "src/commands/command_table.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumo::commands {

// No value (an optional argument absent or null), or the value of the argument's type.
using ArgValue = std::variant<std::monostate, bool, float, double, std::uint32_t, std::uint64_t, std::string,
                              std::vector<std::uint64_t>, std::vector<BatchAdd>>;

class Arguments {
public:
    Arguments() = default;
    explicit Arguments(std::vector<ArgValue> values, std::vector<bool> present)
        : values_(std::move(values)), present_(std::move(present)) {}

    std::size_t size() const { return values_.size(); }
    const ArgValue& at(std::size_t index) const { return values_.at(index); }
    // Whether the key was in the arguments at all (null counts as present).
    bool present(std::size_t index) const { return present_.at(index); }

    template <class T> const T& get(std::size_t index) const { return std::get<T>(values_.at(index)); }
    template <class T> std::optional<T> optional(std::size_t index) const {
        if (const auto* value = std::get_if<T>(&values_.at(index))) return *value;
        return std::nullopt;
    }

private:
    std::vector<ArgValue> values_;
    std::vector<bool> present_;
};

std::string missing_key_text(std::string_view name, std::string_view key);
std::string mistyped_text(std::string_view name, std::string_view key, std::string_view description);

Result<Arguments> read_arguments(const CommandRow& row, std::string_view args_json);

} // namespace lumo::commands
