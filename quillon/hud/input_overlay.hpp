#pragma once
// The input overlay: the automatic play's three keys, "Z", "X" and "C", with their press state
// and press counts; in a row at the bottom right (built-in) or upright at the right edge (skin).

#include "quillon/game/game_model.hpp"
#include "quillon/hud/hud_frame.hpp"
#include "quillon/hud/skin_cache.hpp"
#include "quillon/hud/state.hpp"

#include <array>

namespace quillon::hud {

using KeysDown = std::array<bool, 3>;
using KeyCounts = std::array<std::uint32_t, 3>;

// The keys of the last snapshot at or before t (the first one before it; all up without any).
KeysDown keys_down_at(const GameModel& model, double t);
// The counts of the last count entry at or before t; all 0 before the first.
KeyCounts key_counts_at(const GameModel& model, double t);

// Records presses and releases against the stored states.
void update_keys(KeySet& keys, const KeysDown& down, double t, bool track_ever_pressed);

// The built-in key's bar opacity, downward shift in units and label brightness.
struct BuiltinKeyLook {
    double alpha = 0.5;
    double shift = 0;
    double label = 0;
};
BuiltinKeyLook builtin_key_look(const KeyState& key, double t);
// The skin key's scale: 1 at rest, 0.75 when held.
double legacy_key_scale(const KeyState& key, double t);

void draw_builtin_overlay(HudFrame& f, const KeySet& keys, const KeyCounts& counts);
void draw_legacy_overlay(HudFrame& f, const HudSkinCache& cache, const KeySet& keys, const KeyCounts& counts);

} // namespace quillon::hud
