#pragma once
// Numbers drawn in a skin folder's digit images: the combo numbers on hit circles, the spinner's
// counter and the HUD counters. A run of glyphs, each its image's own size times a size factor,
// neighbours pulled together by the font's overlap.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/lib/atlas_key.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/scene/skin_draw_cache.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillon::scene {

struct CounterGlyph {
    float advance = 0;  // width / texture scale × size
    AtlasKey key;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float scale = 1;  // texture scale
};

// The glyphs of `text` in order: '0'..'9' take their digit, any other character the '0';
// characters whose image the font lacks are left out.
std::vector<CounterGlyph> layout_counter_glyphs(std::string_view text, const DigitFont& font, float size);

// How the run lies against the anchor's x; it is always centred on the anchor's y.
enum class NumberAlign : std::uint8_t { Centre, Right };

// The width the run covers on the target: every advance less the overlap × size between
// neighbours, so the outer glyphs' images are whole inside it.
float counter_run_width(std::span<const CounterGlyph> glyphs, float overlap, float size);

// Draws `text` in the font's digits: each glyph an image sprite of its own size × `size`, in
// `colour`. Allocates nothing. Returns the number of glyph sprites drawn.
std::uint32_t draw_skin_number(DrawBatch& batch, const TextureAtlas& atlas, const DigitFont& font,
                               std::string_view text, Point anchor, float size, Colour colour,
                               NumberAlign align = NumberAlign::Centre);

} // namespace quillon::scene
