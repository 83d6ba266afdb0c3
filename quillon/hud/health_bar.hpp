#pragma once
// The health bar at the top left, in the skin style (score bar images, danger colours, the
// indicator at the bar's end) or the built-in one (lines with a trailing damage segment, a glow
// on hits and an opening fill).

#include "quillon/game/game_model.hpp"
#include "quillon/hud/hud_frame.hpp"
#include "quillon/hud/skin_cache.hpp"
#include "quillon/hud/state.hpp"

namespace quillon::hud {

// The skin style's frame at health h: the state moved to t, and what to draw.
struct LegacyBarLook {
    std::optional<skin::SkinTexture> colour_frame;
    double fraction = 0;  // of the colour frame shown, from its left
    Colour danger{1, 1, 1, 1};
    const skin::SkinTexture* indicator = nullptr;
    Colour indicator_colour{1, 1, 1, 1};
    bool indicator_additive = false;
    double bulge = 1;
    bool ghost = false;
    double ghost_progress = 0;  // p of the loss ghost: fades as it grows
    double ghost_growth = 1;    // k: how much larger the ghost gets
};
LegacyBarLook legacy_bar_look(LegacyBarState& state, const HudSkinCache& cache, double h, double t);
void draw_legacy_bar(HudFrame& f, const HudSkinCache& cache, const LegacyBarLook& look);

// The built-in style's values at t, the state moved there.
struct BuiltinBarLook {
    double main = 0;
    double trailing = 0;
    double visibility = 0;
    double glow = 0;  // k
    bool damage = false;
    double damage_elapsed = 0;
};
BuiltinBarLook builtin_bar_look(BuiltinBarState& state, bool& intro_fill_pending, const GameModel& model, double h,
                                double t);
// Whether anything was drawn.
bool draw_builtin_bar(HudFrame& f, const BuiltinBarLook& look);

} // namespace quillon::hud
