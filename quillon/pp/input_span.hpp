#pragma once
// The longest map the calculator takes. Each skill keeps the peak of every 400 ms of the play,
// so the span of the objects, not their number, is what its memory and time grow with: a map of
// three circles 10^11 ms apart would need billions of sections.

#include "platform/sys/error.hpp"
#include "quillon/pp/input.hpp"

namespace quillon::pp {

// Refuses times that are not finite numbers and objects that span more than a day, the bound the
// judge keeps, or more than a day at Half Time's clock rate in the skills' own time (the
// beatmap's divided by the clock rate).
lumo::Result<void> check_span(const DifficultyInput& input);

} // namespace quillon::pp
