#pragma once
// What a storyboard sprite looks like at one instant.

#include <array>

namespace tarnwick::storyboard {

struct SpriteState {
    float x = 0;
    float y = 0;
    float scale_x = 1;
    float scale_y = 1;
    float rotation = 0;
    std::array<float, 3> colour{1, 1, 1};
    float alpha = 1;
    bool flip_h = false;
    bool flip_v = false;
    bool additive = false;

    friend bool operator==(const SpriteState&, const SpriteState&) = default;
};

} // namespace tarnwick::storyboard
