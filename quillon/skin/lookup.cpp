#include "quillon/skin/lookup.hpp"

#include <array>

namespace quillon::skin {

std::string_view skin_setting_key(SkinSetting setting) {
    static constexpr std::array<std::string_view, skin_setting_count> keys = {
        "Version",          "ComboPrefix",        "ComboOverlap",     "ScorePrefix",
        "ScoreOverlap",     "HitCirclePrefix",    "HitCircleOverlap", "AnimationFramerate",
        "LayeredHitSounds", "AllowSliderBallTint", "InputOverlayText",
    };
    const auto i = static_cast<std::size_t>(setting);
    return i < keys.size() ? keys[i] : std::string_view{};
}

} // namespace quillon::skin
