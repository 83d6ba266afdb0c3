/*
 * Measures and draws text from a glyph table. Both entry points choose a raster em and its factor
 * k for the size, then have scan walk the UTF-8 once for the ink extremes and the total advance.
 * Drawing needs those totals before its first quad, to centre the ink, and then walks the text
 * again with the same lookup so that both passes agree.
 */
#include "quillon/draw/text.hpp"

#include "quillon/draw/draw_batch.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/lib/utf8.hpp"

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

// The infinities let the first glyph set both extremes, so top and bottom mean something only when
// found is above 0.
struct Ink {
    std::size_t found = 0;
    float total = 0; // sum of advance x k + spacing
    float top = std::numeric_limits<float>::infinity();
    float bottom = -std::numeric_limits<float>::infinity();
};

// Unscaled ink extremes and the scaled advance of the characters that have a glyph at em.
Ink scan(const FontGlyphs& glyphs, std::string_view text, RasterChoice raster, float spacing) {
    Ink ink;
    for (std::size_t i = 0; i < text.size();) {
        const GlyphMetrics* g = glyphs.glyph(next_code_point(text, i), raster.em);
        // The index has already moved past this character, so a missing glyph costs neither
        // advance nor spacing.
        if (!g) continue;
        ++ink.found;
        ink.total += g->advance * raster.k + spacing;
        ink.top = std::min(ink.top, g->bearing_y);
        ink.bottom = std::max(ink.bottom, g->bearing_y + g->height);
    }
    return ink;
}

} // namespace

TextExtent measure_text(const FontGlyphs& glyphs, std::string_view text, float size, float spacing) {
    const RasterChoice raster = raster_for_size(size);
    const Ink ink = scan(glyphs, text, raster, spacing);
    if (ink.found == 0) return {0, 0, size * glyphs.descent_pct / 100.0f};
    // The scan adds spacing after each glyph; the last one is taken off. Two advances of 10 at k
    // 0.5 with spacing 2 total 14, giving width 12.
    return {ink.total - spacing, ink.top * raster.k, ink.bottom * raster.k};
}

void DrawBatch::text(const TextureAtlas& atlas, const FontGlyphs& glyphs, std::string_view text, Point centre,
                     float size, Colour colour, float spacing, bool additive) {
    const RasterChoice raster = raster_for_size(size);
    const Ink ink = scan(glyphs, text, raster, spacing);
    if (ink.found == 0) return; // nothing to draw, and no blend switch either
    const float k = raster.k;
    // Puts the middle of the ink on centre.y: top -20, bottom 4 and k 0.5 move the baseline 4
    // down, and the ink spans -6 to 6.
    const float baseline = centre.y - (ink.top + ink.bottom) * 0.5f * k;
    float pen = centre.x - 0.5f * (ink.total - spacing);
    const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
    const Colour col = scaled(colour);
    const std::array<float, 4> zero{};
    for (std::size_t i = 0; i < text.size();) {
        const GlyphMetrics* g = glyphs.glyph(next_code_point(text, i), raster.em);
        if (!g) continue;
        // A glyph without area only moves the pen.
        if (g->width > 0 && g->height > 0) {
            blend(additive);
            const Point p{pen + g->bearing_x * k, baseline + g->bearing_y * k};
            const Point q{p.x + g->width * k, p.y + g->height * k};
            const AtlasRegion& r = g->region;
            auto v = [&](Point pos, float u, float vv) {
                // The zero aux selects ShapeMode::Texture.
                return SceneVertex{{pos.x, pos.y}, {0, 0}, {col.r, col.g, col.b, col.a}, zero, {u, vv, 0, 0}, zero};
            };
            push_quad({v(p, r.x0 / aw, r.y0 / ah), v({q.x, p.y}, r.x1 / aw, r.y0 / ah), v(q, r.x1 / aw, r.y1 / ah),
                       v({p.x, q.y}, r.x0 / aw, r.y1 / ah)});
        }
        pen += g->advance * k + spacing;
    }
}

} // namespace quillon
