#pragma once
// The built-in skin: six combo colours and three images. Everything else of the built-in look is
// drawn by the drawers themselves.

#include "quillon/lib/rgba_image.hpp"
#include "quillon/skin/config.hpp"
#include "quillon/skin/lookup.hpp"
#include "quillon/skin/texture.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace quillon::skin {

struct ArgonTexture {
    std::string_view name;
    RgbaImage image;
    std::optional<SkinTexture> slot;  // set by the atlas build
};

// osu! "argon"
inline constexpr std::string_view argon_name = "osu! \"argon\"";

struct ArgonSkin {
    SkinConfig config;
    std::array<ArgonTexture, 3> textures;  // "cursortrail", "repeat-edge-piece", "approachcircle"

    std::optional<SkinValue> lookup(SkinLookup key) const;
};

ArgonSkin argon_skin();

} // namespace quillon::skin
