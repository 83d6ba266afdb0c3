#pragma once
// One item of `playlist_add_batch`: a set to add, with its own difficulty or a star target to
// choose one, and its mods.

#include "platform/sys/error.hpp"
#include "src/settings/json_tree.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo::commands {

struct BatchAdd {
    std::string set_id;
    std::optional<std::string> sha2;   // none: `target` chooses
    std::uint32_t mods = 0;
    std::optional<double> target;      // used only without sha2

    friend bool operator==(const BatchAdd&, const BatchAdd&) = default;
};

// The object form (keys `setId`, `sha2`, `mods`, `target` by name, unknown keys ignored; a key
// given twice or a null `mods` refused; absent `mods` is 0, absent `sha2` and `target` none) or
// the array form of 2 to 4 values in that order.
Result<BatchAdd> read_batch_add(const JsonNode& value);

// An array of items; the first item that cannot be read refuses the whole list.
Result<std::vector<BatchAdd>> read_batch_add_list(const JsonNode& value);

} // namespace lumo::commands
