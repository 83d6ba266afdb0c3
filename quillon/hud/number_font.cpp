/*
 * Loads a skin's digit and symbol images into a slot table, and measures and draws numbers with
 * them. Each character is mapped to a slot by slot_of, and measuring and drawing share the same
 * advance rule, which is what makes right alignment work. Digits sit in slots 0 to 9 and symbols
 * from 10 on, an order that loading and lookup both rely on. A slot may be empty, in which case it
 * has no size and draws nothing.
 */
#include "quillon/hud/number_font.hpp"

#include "quillon/lib/atlas_key.hpp"
#include "quillon/draw/scene_vertex.hpp"

#include <algorithm>
#include <string>

namespace quillon::hud {

namespace {

// The order is fixed by slot_of: entry i is loaded into slot 10 + i, so the two must change
// together.
constexpr std::array<std::string_view, 4> symbol_names = {"dot", "percent", "comma", "x"};
// The digit whose width sets the pitch when digits are spaced evenly.
constexpr std::size_t five = 5;

// The slot of a character: digits 0..9, '.', '%', ',' and 'x' or 'X'; none for any other.
std::optional<std::size_t> slot_of(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::size_t>(c - '0');
    switch (c) {
    case '.': return 10;
    case '%': return 11;
    case ',': return 12;
    case 'x':
    case 'X': return 13;
    default: return std::nullopt;
    }
}

float slot_width(const SkinNumberFont& font, std::size_t slot) {
    const auto& t = font.slots[slot];
    return t ? static_cast<float>(t->width) / t->scale : 0.0f;
}

float slot_height(const SkinNumberFont& font, std::size_t slot) {
    const auto& t = font.slots[slot];
    return t ? static_cast<float>(t->height) / t->scale : 0.0f;
}

// An overlap of 3 turns a width of 20 into a step of 17. The floor of 0 keeps an image narrower
// than the overlap from moving the pen backwards.
float advance(const SkinNumberFont& font, float w) { return std::max(w - font.overlap, 0.0f); }

// One slot with its left edge at x and its bottom edge at bottom_y.
void draw_slot(const skin::SkinTexture& t, DrawBatch& batch, const TextureAtlas& atlas, float x, float bottom_y,
               float scale, Colour colour, bool additive) {
    // The sprite is placed by its centre, so half the scaled size is added to the left edge and
    // taken from the bottom edge.
    const float w = static_cast<float>(t.width) / t.scale * scale, h = static_cast<float>(t.height) / t.scale * scale;
    batch.sprite(atlas, AtlasKey::skin(t.key), {x + w / 2, bottom_y - h / 2}, {w, h}, 0, colour, additive,
                 mode_value(ShapeMode::Texture), 0, 0, 1, 1);
}

} // namespace

std::optional<SkinNumberFont> load_number_font(const skin::Skin& skin, skin::NumberFont font, bool require_all_digits) {
    const skin::LegacyPart* folder = skin.legacy();
    if (folder == nullptr) return std::nullopt;
    const std::string prefix = skin::Skin::setting_text(skin, font);
    SkinNumberFont result;
    bool any = false, all = true;
    for (std::size_t d = 0; d < 10; ++d) {
        result.slots[d] = folder->texture(prefix + "-" + std::to_string(d));
        any = any || result.slots[d].has_value();
        all = all && result.slots[d].has_value();
    }
    // Decided on digits alone, before the symbols are loaded; a missing symbol just leaves its
    // slot empty.
    if (!any || (require_all_digits && !all)) return std::nullopt;
    result.overlap = skin::Skin::setting_number(skin, font);
    for (std::size_t i = 0; i < symbol_names.size(); ++i)
        result.slots[10 + i] = folder->texture(prefix + "-" + std::string(symbol_names[i]));
    return result;
}

// The overlap comes off the last character too: two digits 20 wide with an overlap of 2 measure
// 36.
float number_text_width(const SkinNumberFont& font, std::string_view text, bool fixed_digits) {
    float sum = 0;
    for (const char c : text) {
        const auto slot = slot_of(c);
        float w = 0;
        if (slot) w = slot_width(font, fixed_digits && *slot < 10 ? five : *slot);
        sum += advance(font, w);
    }
    return sum;
}

float number_font_height(const SkinNumberFont& font) {
    float h = 0;
    for (std::size_t d = 0; d < 10; ++d) h = std::max(h, slot_height(font, d));
    return h;
}

void draw_number_right(const SkinNumberFont& font, DrawBatch& batch, const TextureAtlas& atlas, std::string_view text,
                       float right_x, float bottom_y, float scale) {
    // Measured with fixed digits because the loop steps that way. Measuring by each digit's own
    // width would shift the number sideways as its digits change.
    float pen = right_x - number_text_width(font, text, true) * scale;
    const float digit_advance = advance(font, slot_width(font, five)) * scale;
    for (const char c : text) {
        const auto slot = slot_of(c);
        if (!slot) continue;
        const auto& t = font.slots[*slot];
        // A digit without an image still takes its step below, which leaves a gap and keeps the
        // other digits in place.
        if (t) draw_slot(*t, batch, atlas, pen, bottom_y, scale, {1, 1, 1, 1}, false);
        pen += *slot < 10 ? digit_advance : advance(font, slot_width(font, *slot)) * scale;
    }
}

float draw_number_left(const SkinNumberFont& font, DrawBatch& batch, const TextureAtlas& atlas, std::string_view text,
                       float left_x, float bottom_y, float scale, Colour colour, bool additive) {
    float pen = left_x;
    for (const char c : text) {
        const auto slot = slot_of(c);
        if (!slot) continue;
        const auto& t = font.slots[*slot];
        if (t) draw_slot(*t, batch, atlas, pen, bottom_y, scale, colour, additive);
        pen += advance(font, slot_width(font, *slot)) * scale;
    }
    // Not multiplied by scale, unlike the pen above; a caller placing something after the number
    // has to scale it.
    return number_text_width(font, text, false);
}

} // namespace quillon::hud
