#pragma once
// The shrinking rings that tell when a circle or a slider head is to be hit, drawn in one pass
// above every object so that they are never covered (the pass is `draw_approach_circles` of
// the frame's drawers).

#include "quillon/game/game_object.hpp"
#include "quillon/scene/time_window.hpp"

namespace quillon::scene {

// The ring's opacity and scale (4 at appear, 1 at the start) at t, before the skip rules of the
// pass; `hidden` shortens the fade in.
struct ApproachState {
    double alpha = 0;
    double scale = 4;
};
ApproachState approach_state(const GameObject& object, double t, bool hidden);

// From appear to the start: the only times a ring can show; never for a spinner.
ShowSpan approach_span(const GameObject& object);

} // namespace quillon::scene
