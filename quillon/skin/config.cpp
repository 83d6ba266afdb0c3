/*
 * Supplies the empty starting configuration and the combo colours to draw with, falling back to a
 * fixed four when the configuration lists none.
 */
#include "quillon/skin/config.hpp"

namespace quillon::skin {

SkinConfig default_skin_config() { return {}; }

std::vector<Colour> combo_colours_of(const SkinConfig& config) {
    if (!config.combo_colours.empty()) return config.combo_colours;
    return {colour_from_bytes(255, 192, 0), colour_from_bytes(0, 202, 0), colour_from_bytes(18, 124, 255),
            colour_from_bytes(242, 24, 57)};
}

} // namespace quillon::skin
