#pragma once
// Numbers drawn from the atlas's counter glyphs (the built-in HUD style): digits, '.', '%' and
// 'x' of a face rendered so that a '0' is 178 units tall in a 240-unit cell. Lengths are target
// pixels.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/lib/colour.hpp"
#include "quillon/lib/texture_atlas.hpp"

#include <string_view>

namespace quillon::hud {

// The width of the text for digit height h (a '0' h pixels tall at factor 1) and factor f.
float counter_text_width(const TextureAtlas& atlas, float h, std::string_view text, float f);

// Right-aligned at right_x with the glyph cells' top edge at top_y; a glyph cell is
// 240 × h / 178 × f tall, so a caller centring on y passes y - 120 × h / 178 × f.
void draw_counter_text(const TextureAtlas& atlas, float h, DrawBatch& batch, std::string_view text, float right_x,
                       float top_y, float f, Colour colour);

} // namespace quillon::hud
