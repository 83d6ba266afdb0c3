#pragma once
// Where the osu! playfield lies on a target of a given size. The HUD and the results panel lay
// themselves out in the same unit.

#include "quillon/lib/point.hpp"
#include "tarnwick/vec2.hpp"

#include <cstdint>

namespace quillon::scene {

struct Placement {
    float scale = 0;      // s: the layout unit, target pixels per 1024 × 768 unit
    float osu_scale = 0;  // target pixels per osu! pixel: 1.6 s
    Point centre;         // where the playfield's centre (256, 192) falls
    float width = 0;
    float height = 0;

    // A playfield point (osu! pixels) on the target.
    Point to_target(tarnwick::Vec2 p) const {
        return {centre.x + (p.x - 256.0f) * osu_scale,
                centre.y + (p.y - 192.0f) * osu_scale};
    }
};

Placement place_playfield(std::uint32_t width, std::uint32_t height);

} // namespace quillon::scene
