#pragma once
// The skin folder's HUD elements, gathered once per skin: the score bar images, the input
// overlay images and text colour, and the three number fonts. Built on the first frame that can
// use the folder's style and dropped with the scene's skin draw cache on a skin change.

#include "quillon/hud/number_font.hpp"
#include "quillon/lib/colour.hpp"
#include "quillon/skin/animation.hpp"
#include "quillon/skin/skin.hpp"

#include <optional>

namespace quillon::hud {

using OptionalTexture = std::optional<skin::SkinTexture>;

struct HudSkinCache {
    std::optional<skin::AnimatedTexture> colour_bar;  // "scorebar-colour", only beside "scorebar-bg"
    OptionalTexture bar_bg;
    OptionalTexture bar_marker;
    OptionalTexture bar_ki;
    OptionalTexture bar_ki_danger;
    OptionalTexture bar_ki_danger2;
    OptionalTexture overlay_bg;
    OptionalTexture overlay_key;
    Colour overlay_text_colour{0, 0, 0, 1};
    std::optional<SkinNumberFont> score_font;
    std::optional<SkinNumberFont> combo_font;
    std::optional<SkinNumberFont> entry_font;
    // "scorebar-bg" with "scorebar-marker": the newer bar layout.
    bool has_marker = false;
};

// Asks the skin in a fixed order; a skin without a folder part gives an empty cache.
HudSkinCache build_hud_skin_cache(const skin::Skin& skin);

} // namespace quillon::hud
