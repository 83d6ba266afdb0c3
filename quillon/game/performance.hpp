#pragma once
// Filling the model's performance fields from the performance-points calculator.

#include "pellory/judge.hpp"
#include "quillon/game/game_model.hpp"

#include <string_view>

namespace quillon {

// Leaves the fields as built (absent, empty, not-a-number) when the calculator gives nothing.
void fill_performance(GameModel& model, std::string_view text, tarnwick::Mods mods, const pellory::Judge& judge);

} // namespace quillon
