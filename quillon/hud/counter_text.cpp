/*
 * Lays out short number strings from atlas glyphs, left to right from a start found by subtracting
 * the measured width from the right edge. Measuring and drawing share the scale h / 178 × f and
 * give each digit the cell of a '5', so a changing number does not jitter.
 */
#include "quillon/hud/counter_text.hpp"

#include "quillon/draw/scene_vertex.hpp"
#include "quillon/lib/atlas_key.hpp"

namespace quillon::hud {

namespace {

constexpr float zero_height = 178.0f;

// Digits, '.', '%' and 'x' have counter glyphs; any other character asks for a digit key the
// atlas does not hold and so has no region.
AtlasKey key_of(char c) {
    switch (c) {
    case '%': return AtlasKey::of(AtlasKeyKind::CounterPercent);
    case '.': return AtlasKey::of(AtlasKeyKind::CounterDot);
    case 'x':
    case 'X': return AtlasKey::of(AtlasKeyKind::CounterX);
    default: return AtlasKey::counter_digit(static_cast<std::uint8_t>(c));
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Size {
    float w = 0, h = 0;
};

Size region_size(const TextureAtlas& atlas, const AtlasKey& key) {
    const AtlasRegion r = atlas.region_or_zero(key);
    return {r.x1 - r.x0, r.y1 - r.y0};
}

} // namespace

float counter_text_width(const TextureAtlas& atlas, float h, std::string_view text, float f) {
    const float k = h / zero_height * f;
    // The '5' stands for the width of all digits, so "111" and "888" measure the same.
    const float digit = region_size(atlas, AtlasKey::counter_digit('5')).w;
    float sum = 0;
    for (const char c : text) {
        const float w = is_digit(c) ? digit : region_size(atlas, key_of(c)).w;
        // Each glyph counts 2 atlas units less than its region: a region 102 wide at k = 0.5 adds
        // 50 pixels.
        sum += (w - 2.0f) * k;
    }
    return sum;
}

void draw_counter_text(const TextureAtlas& atlas, float h, DrawBatch& batch, std::string_view text, float right_x,
                       float top_y, float f, Colour colour) {
    const float k = h / zero_height * f;
    const float cell = (region_size(atlas, AtlasKey::counter_digit('5')).w - 2.0f) * k;
    float pen = right_x - counter_text_width(atlas, h, text, f);
    for (const char c : text) {
        const AtlasKey key = key_of(c);
        const AtlasRegion* region = atlas.region(key);
        if (region == nullptr) continue;  // not a counter glyph: nothing to draw, nothing to advance
        const float w = (region->x1 - region->x0) * k, gh = (region->y1 - region->y0) * k;
        // A digit narrower than the shared cell is centred in it: with a cell of 50 and a glyph of
        // 30 it starts 10 to the right of the pen. Other glyphs start at the pen.
        const float left = is_digit(c) ? pen + (cell - w) / 2 : pen;
        batch.sprite(atlas, key, {left + w / 2, top_y + gh / 2}, {w, gh}, 0, colour, false,
                     mode_value(ShapeMode::Texture), 0, 0, 1, 1);
        pen += is_digit(c) ? cell : w + 2.0f * k;
    }
}

} // namespace quillon::hud
