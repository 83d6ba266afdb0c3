#pragma once
// Trigger groups fire against the play's events once, after loading: the play is precomputed,
// so every firing is known in advance. Storyboard::resolve_triggers (model.hpp) does it.

#include "tarnwick/storyboard/model.hpp"
#include "tarnwick/storyboard/trigger_event.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace tarnwick::storyboard {

// Advances `text` past the first of `names` that it begins with (ASCII case ignored) and
// returns that name.
std::optional<std::string_view> strip_name_prefix(std::string_view& text, std::span<const std::string_view> names);

// The bank a sample-set name requires; "all" (or no name) requires none.
std::optional<std::string_view> sample_set_constraint(std::optional<std::string_view> name);

// Whether a trigger named `trigger_name` fires on `event`.
bool trigger_matches(std::string_view trigger_name, const TriggerEvent& event);

} // namespace tarnwick::storyboard
