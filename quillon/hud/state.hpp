#pragma once
// What the HUD keeps from frame to frame, created with the scene and living as long as it: the
// counters' rolls, both combo counters, both health bars and both sets of input-overlay keys.
// Each style updates only its own records.

#include "quillon/hud/rolling_value.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace quillon::hud {

inline constexpr double never = -std::numeric_limits<double>::infinity();

// A tween of the built-in combo's scale.
struct ScaleTween {
    double start_time = 0;
    double end_time = 0;
    double from = 1;
    double to = 1;
    Easing easing = Easing::QuintOut;
};

struct BuiltinCombo {
    std::optional<ScaleTween> tween;
    double scale = 1.0;  // as computed on the previous frame
    bool flash = false;
    double flash_start = 0;
    std::int64_t previous = 0;
    RollingValue number = RollingValue::at(0, 250, Easing::QuadOut);
};

struct LegacyCombo {
    double displayed = 0;
    double alpha = 0;
    std::int64_t previous = 0;
    bool pending = false;
    double pending_due = 0;
    bool break_roll = false;
    double break_start = 0;
    double break_from = 0;
    double break_duration = 1;
    bool pop = false;
    double pop_start = 0;
    std::int64_t pop_value = 0;
    bool bounce = false;
    double bounce_start = 0;
    bool fade = false;
    double fade_start = 0;
};

struct CounterState {
    RollingValue builtin_score = RollingValue::at(0, 250, Easing::QuadOut);
    RollingValue legacy_score = RollingValue::at(0, 1000, Easing::EaseOut, true);
    RollingValue builtin_accuracy = RollingValue::at(100, 250, Easing::QuadOut);
    RollingValue legacy_accuracy = RollingValue::at(1, 375, Easing::EaseOut, true);
    RollingValue pp = RollingValue::at(0, 250, Easing::QuadOut);
    BuiltinCombo builtin_combo;
    LegacyCombo legacy_combo;
    std::size_t combo_index = 0;  // score frames the combo logic has seen
    // Left by the legacy counters for the elements under them, in layout units.
    double score_height = 0;
    double accuracy_height = 0;
    double accuracy_width = 0;
};

struct LegacyBarState {
    double previous = 1.0;
    bool decreased = false;
    double decrease_time = 0;
    bool decrease_left_high = false;  // the health was at or above 0.5 after it
    bool increased = false;
    double increase_time = 0;
    double displayed_width = 0;  // skin units
    double last_update = never;
};

struct BuiltinBarState {
    double main = 0;
    double trailing = 0;
    double visibility = 0;
    std::size_t misses = 0;
    double last_update = never;
    bool damage = false;
    double damage_time = 0;
    double damage_from = 0;
    bool glow = false;
    double glow_start = 0;
    bool intro = false;
    double intro_start = 0;
    double intro_from = 0;
};

struct KeyState {
    double press = -1e12;
    double release = -1e12;
    bool down = false;
    bool ever_pressed = false;  // kept by the skin style only
};

using KeySet = std::array<KeyState, 3>;

// The hit-error meter's running mean and its marker's tween.
struct MeanTween {
    double start_time = 0;
    double from = 0;
    double to = 0;
};

struct MeterState {
    std::optional<double> first_time;
    double mean = 0;
    std::optional<MeanTween> marker;
    std::size_t processed = 0;
};

struct HudAnimation {
    CounterState counters;
    LegacyBarState legacy_bar;
    BuiltinBarState builtin_bar;
    KeySet builtin_keys;
    KeySet legacy_keys;
    MeterState meter;
};

} // namespace quillon::hud
