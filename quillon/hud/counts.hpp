#pragma once
// Which style each HUD element of a frame was drawn in, for the inspection tool and the tests.

#include <cstdint>
#include <string_view>

namespace quillon::hud {

enum class HudStyle : std::uint8_t { None = 0, Builtin = 1, Legacy = 2 };

constexpr std::string_view style_name(HudStyle style) {
    switch (style) {
    case HudStyle::Builtin: return "builtin";
    case HudStyle::Legacy: return "legacy";
    case HudStyle::None: break;
    }
    return "none";
}

struct HudCounts {
    HudStyle score = HudStyle::None;
    HudStyle accuracy = HudStyle::None;
    HudStyle pp = HudStyle::None;
    HudStyle combo = HudStyle::None;
    HudStyle progress_pie = HudStyle::None;
    HudStyle health_bar = HudStyle::None;
    HudStyle input_overlay = HudStyle::None;

    friend bool operator==(const HudCounts&, const HudCounts&) = default;
};

} // namespace quillon::hud
