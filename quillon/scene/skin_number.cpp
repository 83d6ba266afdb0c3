#include "quillon/scene/skin_number.hpp"

#include "quillon/draw/scene_vertex.hpp"

#include <optional>

namespace quillon::scene {

namespace {

std::optional<CounterGlyph> glyph_of(char c, const DigitFont& font, float size) {
    const std::size_t digit = c >= '0' && c <= '9' ? static_cast<std::size_t>(c - '0') : 0;
    const OptionalTexture& texture = font.digits[digit];
    if (!texture) return std::nullopt;
    // A texture scale of 0 would make every size infinite; such an image counts as scale 1.
    const float scale = texture->scale > 0 ? texture->scale : 1.0f;
    return CounterGlyph{static_cast<float>(texture->width) / scale * size, AtlasKey::skin(texture->key),
                        texture->width, texture->height, scale};
}

// Calls `each` with every glyph of the text in order; works on bytes, so a multi-byte character
// stands for several '0's, as the text's characters past ASCII are no digits anyway.
template <class F>
void for_each_glyph(std::string_view text, const DigitFont& font, float size, F&& each) {
    for (char c : text) {
        if (auto g = glyph_of(c, font, size)) each(*g);
    }
}

} // namespace

std::vector<CounterGlyph> layout_counter_glyphs(std::string_view text, const DigitFont& font, float size) {
    std::vector<CounterGlyph> glyphs;
    for_each_glyph(text, font, size, [&](const CounterGlyph& g) { glyphs.push_back(g); });
    return glyphs;
}

float counter_run_width(std::span<const CounterGlyph> glyphs, float overlap, float size) {
    if (glyphs.empty()) return 0;
    float width = 0;
    for (const auto& g : glyphs) width += g.advance - overlap * size;
    return width + overlap * size;
}

std::uint32_t draw_skin_number(DrawBatch& batch, const TextureAtlas& atlas, const DigitFont& font,
                               std::string_view text, Point anchor, float size, Colour colour, NumberAlign align) {
    const float step_off = font.overlap * size;
    float width = 0;
    bool any = false;
    for_each_glyph(text, font, size, [&](const CounterGlyph& g) {
        width += g.advance - step_off;
        any = true;
    });
    if (!any) return 0;
    width += step_off;
    float pen = align == NumberAlign::Centre ? anchor.x - width / 2 : anchor.x - width;
    std::uint32_t drawn = 0;
    for_each_glyph(text, font, size, [&](const CounterGlyph& g) {
        const float h = static_cast<float>(g.height) / g.scale * size;
        batch.sprite(atlas, g.key, {pen + g.advance / 2, anchor.y}, {g.advance, h}, 0, colour, false,
                     mode_value(ShapeMode::Texture), 0, 0, 1, 1);
        pen += g.advance - step_off;
        ++drawn;
    });
    return drawn;
}

} // namespace quillon::scene
