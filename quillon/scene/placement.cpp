#include "quillon/scene/placement.hpp"

#include "quillon/scene/num.hpp"

namespace quillon::scene {

Placement place_playfield(std::uint32_t width, std::uint32_t height) {
    Placement p;
    p.width = static_cast<float>(width);
    p.height = static_cast<float>(height);
    p.scale = nan_min(p.width / 1024.0f, p.height / 768.0f);
    p.osu_scale = 1.6f * p.scale;
    // The playfield sits 12.8 units below the target's centre.
    p.centre = {0.5f * p.width, 0.5f * p.height + 12.8f * p.scale};
    return p;
}

} // namespace quillon::scene
