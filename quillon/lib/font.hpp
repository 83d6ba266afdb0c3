#pragma once
// The embedded fonts rasterised into glyph bitmaps for the atlas, and their glyph tables.

#include "platform/sys/error.hpp"
#include "quillon/lib/atlas_input.hpp"
#include "quillon/lib/rgba_image.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

// The number is also the weight of AtlasKey::glyph. Display is the heavy CFF face the build
// embeds (League Spartan Bold unless told another) for the large grade letter of the results.
enum class FontFace : std::uint8_t { Exo2SemiBold = 0, Exo2Bold = 1, Exo2Light = 2, Display = 3, Exo2Regular = 4 };

// Every character text can be drawn with, in rasterising order.
inline constexpr std::u32string_view glyph_set =
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,%+-!/: ()'&";
inline constexpr std::array<std::uint32_t, 3> raster_sizes = {24, 48, 96};
// The big HUD counters: digits, '.', '%' and 'x' of Exo 2 SemiBold in 240 x 240 cells.
inline constexpr std::u32string_view counter_glyph_set = U"0123456789.%x";
inline constexpr std::uint32_t counter_cell = 240;

struct GlyphMetrics {
    AtlasRegion region;   // zero until packed
    float width = 0;      // bitmap size; 0 for a glyph without outline
    float height = 0;
    float bearing_x = 0;  // pen to the bitmap's left edge
    float bearing_y = 0;  // baseline to the bitmap's top edge, y down
    float advance = 0;
};

struct FontGlyphs {
    std::unordered_map<std::uint64_t, GlyphMetrics> glyphs; // by glyph_slot(c, em)
    float ascent_pct = 0;
    float descent_pct = 0;

    static constexpr std::uint64_t glyph_slot(char32_t c, std::uint32_t em) {
        return (std::uint64_t{c} << 32) | em;
    }
    [[nodiscard]] const GlyphMetrics* glyph(char32_t c, std::uint32_t em) const {
        auto it = glyphs.find(glyph_slot(c, em));
        return it == glyphs.end() ? nullptr : &it->second;
    }
};

// The raster a text size s is drawn from and the scale applied to its metrics.
struct RasterChoice {
    std::uint32_t em;
    float k;
};
RasterChoice raster_for_size(float size);

struct LoadedFont {
    FontGlyphs glyphs;
    std::vector<AtlasInput> inputs; // one per glyph bitmap, keyed AtlasKey::glyph
};

// Rasterises glyph_set at the three raster sizes. Fails with "load ttf" on bytes that are not
// a font.
lumo::Result<LoadedFont> load_font(std::span<const std::uint8_t> bytes, std::uint8_t weight);

// The thirteen counter cells, in counter_glyph_set order, scaled so that '0' is 178 pixels tall.
lumo::Result<std::vector<RgbaImage>> load_counter_font(std::span<const std::uint8_t> bytes);

} // namespace quillon
