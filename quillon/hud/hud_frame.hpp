#pragma once
// What every HUD element draws with in one frame: the atlas, the batch, the frame's size and
// layout unit, and the play time.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/scene/placement.hpp"

namespace quillon::hud {

struct HudFrame {
    const TextureAtlas& atlas;
    DrawBatch& batch;
    float width = 0;   // W, target pixels
    float height = 0;  // H
    float s = 0;       // the layout unit
    double t = 0;

    static HudFrame of(const TextureAtlas& atlas, DrawBatch& batch, const scene::Placement& p, double t) {
        return {atlas, batch, p.width, p.height, p.scale, t};
    }
};

} // namespace quillon::hud
