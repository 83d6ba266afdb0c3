#pragma once
// Drawing the left column of the results panel in its layout units: every position and size is
// multiplied by the layout scale at the primitive. Beside the right column's canvas it measures
// texts at their layout size (the size the column's flow is designed in), draws with letter
// spacing, and counts what it draws.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/draw/text.hpp"
#include "quillon/lib/font.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/results/counts.hpp"
#include "quillon/results/panel_canvas.hpp"

#include <cstdint>
#include <string_view>

namespace quillon::results {

struct PanelDraw {
    DrawBatch& batch;
    const TextureAtlas& atlas;
    float s = 1;  // target pixels per layout unit
    ResultsCounts& counts;

    [[nodiscard]] Point px(Point p) const { return {p.x * s, p.y * s}; }
    [[nodiscard]] PanelCanvas canvas() const { return {atlas, batch, s}; }
    [[nodiscard]] const FontGlyphs& font(FontFace face) const { return atlas.font(face); }

    // The extent in layout units.
    [[nodiscard]] TextExtent measure(FontFace face, std::string_view text, float size, float spacing = 0) const {
        return measure_text(font(face), text, size, spacing);
    }
    // Ink bottom minus top, in layout units.
    [[nodiscard]] float ink_height(FontFace face, std::string_view text, float size) const {
        const TextExtent e = measure(face, text, size);
        return e.bottom - e.top;
    }

    void text(FontFace face, std::string_view text, Point centre, float size, Colour colour,
              float spacing = 0) const {
        batch.text(atlas, font(face), text, px(centre), size * s, colour, spacing * s, false);
    }
    void rounded_rect(Point centre, Point size, float radius, Colour top, Colour bottom) const {
        batch.rounded_rect(px(centre), px(size), radius * s, top, bottom, false);
    }
    void rounded_rect(Point centre, Point size, float radius, Colour colour) const {
        rounded_rect(centre, size, radius, colour, colour);
    }
    void line(Point a, Point b, float radius, Colour colour) const {
        batch.line(px(a), px(b), radius * s, colour, colour, false);
    }
    void disc(Point centre, float radius, Colour colour) const {
        batch.disc(px(centre), radius * s, colour, colour, false);
    }
    void glow(Point centre, float radius, Colour colour) const { batch.glow(px(centre), radius * s, colour); }
};

} // namespace quillon::results
