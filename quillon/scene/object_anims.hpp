#pragma once
// The per-object animation records the scene keeps from frame to frame, one per object of the
// model it was built for. The slider and spinner drawers own their contents.

#include "quillon/scene/spinner_anim.hpp"

#include <cstdint>
#include <vector>

namespace quillon::scene {

inline constexpr std::uint8_t no_easing = 255;

// A value from `from` to `to` over [start, end] with an easing of the batch's curves; easing
// 255 is no tween.
struct Tween {
    double start = 0;
    double end = 0;
    double from = 0;
    double to = 0;
    std::uint8_t easing = no_easing;
};

// The follow circle's pulse on a tick: up to 2.592 in 40 ms, then back to 2.4.
struct TickPulse {
    double start = 0;
    double from = 0;
    double to = 0;
    std::uint8_t easing = no_easing;
};

// The smoothed direction of one reverse arrow.
struct ArrowAngle {
    bool set = false;
    float angle = 0;
};

// The follow circle of one slider, in both styles, driven by the automatic player's tracking.
struct SliderAnim {
    TickPulse tick_pulse;
    Tween scale_tween;
    Tween alpha_tween;
    Tween legacy_scale_tween;
    Tween legacy_alpha_tween;
    double follow_scale = 1.0;
    double follow_alpha = 0.0;
    double legacy_follow_scale = 1.0;
    double legacy_follow_alpha = 0.0;
    bool was_tracking = false;
    bool end_handled = false;
    std::vector<ArrowAngle> arrow_angles;  // one per repeat reached so far
};

} // namespace quillon::scene
