/*
 * Loads the four hit-burst animations of a skin's folder, leaving all slots empty when the skin
 * has no folder.
 */
#include "quillon/scene/judgement_animations.hpp"

namespace quillon::scene {

JudgementAnimations load_judgement_animations(const skin::Skin& skin) {
    JudgementAnimations animations;
    const skin::LegacyPart* folder = skin.legacy();
    if (folder == nullptr) return animations;
    // The order matches the slot numbers judgement_image_slot returns.
    constexpr std::array<std::string_view, 4> names = {"hit0", "hit50", "hit100", "hit300"};
    for (std::size_t i = 0; i < names.size(); ++i)
        animations[i] = skin::load_animation(*folder, names[i], true, false, false, "-");
    return animations;
}

} // namespace quillon::scene
