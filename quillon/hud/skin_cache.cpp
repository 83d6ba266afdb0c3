/*
 * Collects the skin's HUD images, bar animation and number fonts into one record in a single pass,
 * leaving empty whatever the skin does not supply.
 */
#include "quillon/hud/skin_cache.hpp"

#include <variant>

namespace quillon::hud {

HudSkinCache build_hud_skin_cache(const skin::Skin& skin) {
    HudSkinCache c;
    // Read before the folder check, so a skin without a folder part can still set its text colour;
    // an answer of another type leaves the default opaque black.
    const auto colour = skin.lookup(skin::lookup::CustomColour{"InputOverlayText"});
    if (colour) {
        if (const auto* rgba = std::get_if<skin::Colour>(&*colour)) c.overlay_text_colour = {(*rgba)[0], (*rgba)[1], (*rgba)[2], (*rgba)[3]};
    }
    const skin::LegacyPart* folder = skin.legacy();
    // The fonts stay empty here too, although they are loaded through the skin and not through the
    // folder.
    if (folder == nullptr) return c;
    auto texture = [&](std::string_view name) { return folder->texture(name); };

    c.bar_bg = texture("scorebar-bg");
    c.score_font = load_number_font(skin, skin::NumberFont::Score, true);
    c.combo_font = load_number_font(skin, skin::NumberFont::Combo, true);
    c.entry_font = load_number_font(skin, skin::NumberFont::ScoreEntry, false);
    if (c.bar_bg) c.colour_bar = skin::load_animation(*folder, "scorebar-colour", true, true, true, "-");
    c.bar_marker = texture("scorebar-marker");
    c.bar_ki = texture("scorebar-ki");
    c.bar_ki_danger = texture("scorebar-kidanger");
    c.bar_ki_danger2 = texture("scorebar-kidanger2");
    c.overlay_bg = texture("inputoverlay-background");
    c.overlay_key = texture("inputoverlay-key");
    c.has_marker = c.bar_bg.has_value() && c.bar_marker.has_value();
    return c;
}

} // namespace quillon::hud
