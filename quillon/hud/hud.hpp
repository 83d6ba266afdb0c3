#pragma once
// The HUD over the gameplay frame: counters, health bar, the hit-error meter and aim graph when
// switched on, and the input overlay. One entry, called by the scene once a frame; it keeps all
// its state in the scene.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/scene/placement.hpp"
#include "quillon/scene/scene.hpp"

namespace quillon::hud {

// Draws the HUD at t; does nothing, and changes nothing, while the scene's HUD is off.
void draw(scene::Scene& scene, const GameModel& model, const scene::FrameInputs& inputs, DrawBatch& batch,
          const scene::Placement& placement, double t);

} // namespace quillon::hud
