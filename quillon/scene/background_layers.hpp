#pragma once
// The bottom of every gameplay frame (the still background, the storyboard and the letterbox
// bars) and the storyboard's Overlay layer above the playfield.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/scene/frame_counts.hpp"

namespace quillon::scene {

class Scene;

// Bars at or below this opacity are not drawn.
inline constexpr double letterbox_min_alpha = 0.001;

void draw_background_layers(const Scene& scene, const GameModel& model, const TextureAtlas& atlas,
                            DrawBatch& batch, double t, FrameCounts& counts);

void draw_storyboard_foreground(const Scene& scene, const TextureAtlas& atlas, DrawBatch& batch,
                                FrameCounts& counts);

} // namespace quillon::scene
