#pragma once
// Converting one JSON value of a command's arguments to the type its table row names. Each
// refusal describes the mismatch: "{value} is not {what}", the value as its literal for numbers
// and booleans, quoted for a short string, or by its kind ("an array", "an object").

#include "platform/sys/error.hpp"
#include "src/settings/json_tree.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace lumo::commands {

// How a value is named in a refusal.
std::string describe_value(const JsonNode& value);

Result<bool> read_boolean(const JsonNode& value);
// Every number kind. A number beyond the width's finite range reads as the largest finite value
// of its sign: an infinity could not be written back (JSON has no text for it), and a setting
// saved as null would make the next start refuse the whole settings file.
Result<float> read_f32(const JsonNode& value);
Result<double> read_f64(const JsonNode& value);
// Integers only, within the width; a fraction or exponent form (60.5, 1e3) is refused.
Result<std::uint32_t> read_u32(const JsonNode& value);
Result<std::uint64_t> read_u64(const JsonNode& value);
Result<std::string> read_text(const JsonNode& value);
// An array whose every element is a u64; the first bad element refuses the whole list.
Result<std::vector<std::uint64_t>> read_u64_list(const JsonNode& value);

} // namespace lumo::commands
