#pragma once
// The JSON forms of a skin's configuration that the skin sub-commands share: a colour as four
// f32, every f32 in its shortest text, non-finite numbers and absent values as null, maps as
// objects in the byte order of their keys.

#include "quillon/skin/config.hpp"
#include "quillon/skin/lookup.hpp"
#include "quillon/skin/mania_config.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace inspect {

Json f32_json(float value);
Json colour_json(const quillon::skin::Colour& colour);
Json config_json(const quillon::skin::SkinConfig& config);
Json mania_json(const quillon::skin::ManiaConfig& config);
Json mania_list_json(std::span<const quillon::skin::ManiaConfig> records);

// A lookup answer as a one-key object naming its kind ({"Float": 48}), or null.
Json skin_value_json(const std::optional<quillon::skin::SkinValue>& value);
// A key as text: its kind with the payload in parentheses ("CustomColour(SliderBorder)").
std::string skin_lookup_text(const quillon::skin::SkinLookup& key);
// The keys the program itself asks a skin for, then MenuGlow and two combo colours.
std::vector<quillon::skin::SkinLookup> inspected_lookups();

} // namespace inspect
