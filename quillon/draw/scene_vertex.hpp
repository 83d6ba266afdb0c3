#pragma once
// The one vertex format of the scene program: 80 bytes, uploaded as is.

#include <array>
#include <cstdint>

namespace quillon {

// aux.x of each vertex: how the scene program shades the pixel.
enum class ShapeMode : std::uint8_t {
    Texture = 0,
    Ring = 1,
    Disc = 2,
    Glow = 3,
    StrokeBand = 4,
    Capsule = 5,
    Flat = 6,
    ArcBand = 7,
    CapDisc = 8,
    RingGlow = 9,
    EdgeGlow = 10,
    RoundedRect = 11,
    PremultipliedTexture = 12,
};

inline constexpr float mode_value(ShapeMode mode) { return static_cast<float>(mode); }

struct SceneVertex {
    std::array<float, 2> pos;
    std::array<float, 2> local;
    std::array<float, 4> color;
    std::array<float, 4> color2;
    std::array<float, 4> uv;
    std::array<float, 4> aux;
    friend bool operator==(const SceneVertex&, const SceneVertex&) = default;
};
static_assert(sizeof(SceneVertex) == 80);

} // namespace quillon
