#pragma once
// Reads one protocol line: a JSON object whose tag entry may stand anywhere, or an array whose
// first element is the tag. The other entries are held as generic values for the variant's own
// reader. Errors found here (syntax, tag, nesting, trailing text) carry the position at which
// reading stopped: "{} at line {} column {}".

#include "platform/sys/error.hpp"
#include "src/protocol/json_value.hpp"

#include <cstddef>
#include <string_view>

namespace lumo::protocol {

struct TagRules {
    std::string_view key;        // "cmd" or "event"
    std::string_view expecting;  // what a line that is neither object nor array was expected to be
    // The variant a tag text names, or the unknown-variant message.
    Result<std::size_t> (*variant_of)(std::string_view name);
};

struct TaggedLine {
    std::size_t variant = 0;
    // A JsonObject of the entries besides the tag, in line order, or a JsonArray of the elements
    // after the tag.
    JsonValue body;
};

// Nesting deeper than this many levels (the outer object or array is the first) is refused.
inline constexpr int max_nesting = 127;

Result<TaggedLine> read_tagged_line(std::string_view text, const TagRules& rules);

} // namespace lumo::protocol
