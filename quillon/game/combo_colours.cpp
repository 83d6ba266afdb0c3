// Recolouring the objects when the skin or the skin-colour setting changes.

#include "quillon/game/game_model.hpp"
#include "quillon/skin/skin.hpp"

namespace quillon {

void GameModel::apply_combo_colours(const skin::SkinProvider& skin, bool force_skin_colours) {
    std::vector<Rgba> skin_colours;
    if (auto answer = skin.lookup(skin::lookup::GlobalColour{skin::GlobalSkinColour::ComboColours})) {
        if (auto* list = std::get_if<std::vector<skin::Colour>>(&*answer)) skin_colours = std::move(*list);
    }
    const bool use_skin = !skin_colours.empty() && (force_skin_colours || !has_map_colours);
    // The model's own list stays as built, so a later call can bring the map's colours back.
    const auto& colours = use_skin ? skin_colours : combo_colours;
    if (colours.empty()) return;
    for (auto& object : objects) object.colour = colours[object.combo_index % colours.size()];
}

} // namespace quillon
