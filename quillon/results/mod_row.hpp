#pragma once
// The mods of the play as the results panel's row of icons shows them.

#include "quillon/game/game_model.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillon::results {

struct ModEntry {
    std::string_view acronym;
    std::uint32_t colour = 0;  // 0xRRGGBB
    std::uint16_t icon = 0;    // the ModIcon atlas index
    friend bool operator==(const ModEntry&, const ModEntry&) = default;
};

// In display order: easing mods, then the harder ones, then the rest. Nightcore stands in for
// Double Time.
std::vector<ModEntry> mod_entries(const DisplayMods& mods);

} // namespace quillon::results
