#pragma once
// Where a skin image lies in the playback's texture atlas, and the records the atlas builder and
// the skin exchange.

#include "quillon/lib/rgba_image.hpp"

#include <cstdint>
#include <string>

namespace quillon::skin {

struct SkinTexture {
    std::uint32_t key = 0;     // i of the atlas key Skin(i): the image's place in the atlas build
    std::uint32_t width = 0;   // as packed, after any shrinking
    std::uint32_t height = 0;
    float scale = 1.0f;        // pixel density of the source file: 2 for an "@2x" file

    friend bool operator==(const SkinTexture&, const SkinTexture&) = default;
};

// One image offered to the atlas builder.
struct AtlasSkinImage {
    std::string name;
    RgbaImage image;
};

// One image as packed, handed back to the skin.
struct AtlasSkinEntry {
    std::string name;
    SkinTexture texture;

    friend bool operator==(const AtlasSkinEntry&, const AtlasSkinEntry&) = default;
};

} // namespace quillon::skin
