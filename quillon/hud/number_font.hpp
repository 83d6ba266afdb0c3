#pragma once
// Numbers drawn from a skin folder's digit images ("score-0" … "score-9" with "score-dot",
// "-percent", "-comma" and "-x"). Lengths are in skin units (pixels over the image's resolution
// scale) until a caller's scale turns them into target pixels.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/lib/colour.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/skin/skin.hpp"
#include "quillon/skin/texture.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace quillon::hud {

// Digits 0 to 9, then dot, percent, comma and x.
inline constexpr std::size_t number_slots = 14;

struct SkinNumberFont {
    std::array<std::optional<skin::SkinTexture>, number_slots> slots;
    float overlap = 0;

    friend bool operator==(const SkinNumberFont&, const SkinNumberFont&) = default;
};

// The font of a kind from the skin's folder part: absent without a folder, when no digit exists,
// or, with `require_all_digits`, when any digit is missing.
std::optional<SkinNumberFont> load_number_font(const skin::Skin& skin, skin::NumberFont font, bool require_all_digits);

// Sum of max(w - overlap, 0) over the characters; with `fixed_digits` every digit is as wide as
// '5'. Characters without a slot count as width 0.
float number_text_width(const SkinNumberFont& font, std::string_view text, bool fixed_digits);

// The tallest digit, 0 when there is none.
float number_font_height(const SkinNumberFont& font);

// Right-aligned at `right_x`, bottoms on `bottom_y`, digits on a fixed '5'-wide pitch; white.
void draw_number_right(const SkinNumberFont& font, DrawBatch& batch, const TextureAtlas& atlas, std::string_view text,
                       float right_x, float bottom_y, float scale);

// Left-aligned, every character on its own width; returns the proportional width in skin units.
float draw_number_left(const SkinNumberFont& font, DrawBatch& batch, const TextureAtlas& atlas, std::string_view text,
                       float left_x, float bottom_y, float scale, Colour colour, bool additive);

} // namespace quillon::hud
