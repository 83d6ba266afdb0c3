#pragma once
// What the scene keeps for the HUD: its switches, its skin cache and its frame-to-frame state.
// The HUD itself owns the meaning of each; the scene only holds them and drops the cache on a
// skin change.

#include "quillon/hud/skin_cache.hpp"
#include "quillon/hud/state.hpp"

#include <optional>

namespace quillon::hud {
// Whether NO_KEYS hides the input overlay: set to any valid UTF-8 value, the empty one included.
bool keys_hidden_by_environment();
} // namespace quillon::hud

namespace quillon::scene {

struct HudSwitches {
    bool intro_fill_pending = false;
    bool classic_score = false;
    bool hit_error_meter = true;  // the renderer turns it off for every scene it builds
    bool aim_graph = false;
    bool hit_error_bars = true;
    bool input_overlay = true;
    bool force_builtin = false;
};

using hud::HudSkinCache;

struct HudState {
    HudSwitches switches;
    std::optional<HudSkinCache> skin_cache;  // built by the HUD on the first frame that needs it
    hud::HudAnimation animation;
    bool keys_hidden = hud::keys_hidden_by_environment();
};

} // namespace quillon::scene
