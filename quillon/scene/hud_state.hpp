#pragma once
// What the scene keeps for the HUD: its switches and its skin cache. The HUD itself owns the
// meaning of each; the scene only holds them and drops the cache on a skin change.

#include <optional>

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

// The HUD's skin elements, built by the HUD on the first frame that needs them.
struct HudSkinCache {};

struct HudState {
    HudSwitches switches;
    std::optional<HudSkinCache> skin_cache;
};

} // namespace quillon::scene
