#pragma once
// The events of the automatic play that storyboard trigger groups react to. The play is judged
// in advance, so the whole list is known at load and resolved into the sprites once.

#include "quillon/game/game_model.hpp"
#include "tarnwick/storyboard/trigger_event.hpp"

#include <vector>

namespace quillon::storyboard {

// In this order, each part in time order of its own: the health crossings of 0.5 (starting from
// passing, so the first is a Failing), one HitObjectHit per hit judgement, one HitSound per
// group of "hit…" samples played together. The list as a whole is not sorted.
std::vector<tarnwick::storyboard::TriggerEvent> build_trigger_events(const GameModel& model);

// The health part alone, over any timeline.
std::vector<tarnwick::storyboard::TriggerEvent> health_crossings(const pellory::HealthTimeline& health);

} // namespace quillon::storyboard
