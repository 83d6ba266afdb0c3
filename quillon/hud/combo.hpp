#pragma once
// The combo counters of both styles: the events read off the score timeline, and what each
// style shows at a time. Events are taken once: after a jump backwards nothing replays.

#include "quillon/game/game_model.hpp"
#include "quillon/hud/state.hpp"
#include "quillon/lib/colour.hpp"

#include <algorithm>
#include <span>

namespace quillon::hud {

// Calls on_event(c, tf) for each score frame from `last` up to those at or before t whose
// combo differs from `previous()`; `last` then counts the frames seen. A step backwards only
// moves `last` back.
template <class Previous, class OnEvent>
void take_combo_events(std::span<const ScorePoint> frames, std::size_t& last, double t, Previous previous,
                       OnEvent on_event);

// The built-in style.
void builtin_combo_event(BuiltinCombo& combo, std::int64_t c, double tf);
struct BuiltinComboLook {
    double scale = 1;
    std::int64_t number = 0;
    Colour colour{1, 1, 1, 1};
};
BuiltinComboLook builtin_combo_look(BuiltinCombo& combo, std::int64_t current, double t);

// The skin style.
void legacy_combo_event(LegacyCombo& combo, std::int64_t c, double tf);
struct LegacyComboLook {
    std::int64_t number = 0;
    double alpha = 0;
    double bounce = 1;
    bool main_shown = false;
    bool pop_shown = false;  // the ghost of the new combo
    std::int64_t pop_value = 0;
    double pop_alpha = 0;
    double pop_size = 1;  // q: 1.56 shrinking to 1
};
LegacyComboLook legacy_combo_look(LegacyCombo& combo, double t);

template <class Previous, class OnEvent>
void take_combo_events(std::span<const ScorePoint> frames, std::size_t& last, double t, Previous previous,
                       OnEvent on_event) {
    const auto end = std::partition_point(frames.begin(), frames.end(), [t](const ScorePoint& f) { return f.time <= t; });
    const auto index = static_cast<std::size_t>(end - frames.begin());
    if (index < last) {
        last = index;
        return;
    }
    for (std::size_t i = last; i < index; ++i) {
        const auto c = static_cast<std::int64_t>(frames[i].combo);
        if (c != previous()) on_event(c, frames[i].time);
    }
    last = index;
}

} // namespace quillon::hud
