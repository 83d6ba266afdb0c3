#pragma once
// What the results panel's pieces draw with: the atlas and its glyph tables, the batch, and the
// layout unit s. Every position handed to it is in layout units; it multiplies by s at each
// primitive, so the pieces compute their layout in units only. Every shape is drawn in normal
// blending and every text with letter spacing 0.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/lib/colour.hpp"
#include "quillon/lib/font.hpp"
#include "quillon/lib/point.hpp"
#include "quillon/lib/texture_atlas.hpp"

#include <string_view>

namespace quillon::results {

struct PanelCanvas {
    const TextureAtlas& atlas;
    DrawBatch& batch;
    float s = 1;

    [[nodiscard]] Point px(Point units) const { return units * s; }

    void rounded_rect(Point centre, Point size, float radius, Colour top, Colour bottom) const;
    void line(Point a, Point b, float radius, Colour colour) const;
    void disc(Point centre, float radius, Colour colour) const;
    void ring(Point centre, float outer_radius, float thickness, Colour colour) const;

    // Width and ink height of a text at a size in units, measured at the size it is drawn at.
    [[nodiscard]] float text_width(FontFace face, std::string_view text, float size) const;
    [[nodiscard]] float ink_height(FontFace face, std::string_view text, float size) const;

    // A text with its ink centred vertically on y and, horizontally, centred on x, starting at
    // x, or ending at x.
    void text(FontFace face, std::string_view text, Point centre, float size, Colour colour) const;
    void text_left(FontFace face, std::string_view text, Point left_middle, float size, Colour colour) const;
    void text_right(FontFace face, std::string_view text, Point right_middle, float size, Colour colour) const;
};

inline constexpr Colour white{1, 1, 1, 1};

// 0xRRGGBB with an alpha.
constexpr Colour rgb(unsigned hex, float alpha = 1.0f) {
    return {static_cast<float>((hex >> 16) & 0xff) / 255.0f, static_cast<float>((hex >> 8) & 0xff) / 255.0f,
            static_cast<float>(hex & 0xff) / 255.0f, alpha};
}

} // namespace quillon::results
