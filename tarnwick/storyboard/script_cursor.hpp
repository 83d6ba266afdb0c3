#pragma once
// What the script reader keeps open while it walks the lines: the element being defined and
// the loop or trigger group that its indented commands go into.

#include "tarnwick/storyboard/model.hpp"

#include <optional>
#include <variant>

namespace tarnwick::storyboard {

struct ScriptCursor {
    std::optional<StoryboardElement> element;
    std::variant<std::monostate, StoryboardLoop, StoryboardTrigger> group;
};

} // namespace tarnwick::storyboard
