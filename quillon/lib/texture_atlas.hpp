#pragma once
// The packed atlas of one loaded track and its lookups.

#include "quillon/lib/atlas_pack.hpp"
#include "quillon/lib/font.hpp"

#include <array>

namespace quillon {

struct TextureAtlas {
    ZeroedBytes pixels; // width * height * 4, premultiplied RGBA
    RegionMap regions;
    InkMap ink;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // In load order: Exo 2 Bold, SemiBold, Light, the display face, Regular; regions filled in.
    std::array<FontGlyphs, 5> fonts;

    [[nodiscard]] const AtlasRegion* region(const AtlasKey& key) const {
        auto it = regions.find(key);
        return it == regions.end() ? nullptr : &it->second;
    }
    // The key's region, or the all-zero rectangle: the reading the drawers use.
    [[nodiscard]] AtlasRegion region_or_zero(const AtlasKey& key) const {
        const AtlasRegion* r = region(key);
        return r ? *r : AtlasRegion{};
    }
    // The key's ink rectangle, or all zero: the reading of the build's debug lines.
    [[nodiscard]] InkRect ink_or_zero(const AtlasKey& key) const {
        auto it = ink.find(key);
        return it == ink.end() ? InkRect{} : it->second;
    }
    [[nodiscard]] const FontGlyphs& font(FontFace face) const { return fonts[font_slot(face)]; }

    static constexpr std::size_t font_slot(FontFace face) {
        switch (face) {
        case FontFace::Exo2Bold: return 0;
        case FontFace::Exo2SemiBold: return 1;
        case FontFace::Exo2Light: return 2;
        case FontFace::Display: return 3;
        case FontFace::Exo2Regular: return 4;
        }
        return 0;
    }
};

} // namespace quillon
