/*
 * Draws the whole HUD for one moment of the play and records which style each element got. draw
 * chooses between skin images and built-in drawing element by element, then runs counters, health
 * bar, meter, aim graph and key overlay in turn, with their animation state kept in the scene
 * between frames. The counters must precede the aim graph, whose top edge depends on their style
 * and heights. draw_hud unpacks a frame context and hands it to draw.
 */
#include "quillon/hud/hud.hpp"

#include "platform/sys/utf8.hpp"
#include "quillon/hud/counters.hpp"
#include "quillon/hud/health_bar.hpp"
#include "quillon/hud/hit_error_meter.hpp"
#include "quillon/hud/input_overlay.hpp"
#include "quillon/scene/drawers.hpp"

#include <cstdlib>
#include <cstring>

namespace quillon::hud {

// Being set is what counts, not the content: NO_KEYS=0 gives true as well, as long as the value is
// valid UTF-8. The null test has to precede strlen.
bool keys_hidden_by_environment() {
    const char* value = std::getenv("NO_KEYS");
    return value != nullptr && lumo::utf8::is_valid(std::string_view(value, std::strlen(value)));
}

void draw(scene::Scene& scene, const GameModel& model, const scene::FrameInputs& inputs, DrawBatch& batch,
          const scene::Placement& placement, double t) {
    // 1. Off: nothing drawn, nothing moved.
    if (!scene.hud_enabled) return;
    scene::HudState& hud = scene.hud;
    const scene::HudSwitches& on = hud.switches;
    HudAnimation& anim = hud.animation;
    hud::HudCounts& counts = scene.counts.hud;
    HudFrame f = HudFrame::of(inputs.atlas, batch, placement, t);

    // 2. The play's values at t.
    const ScoreValues values = score_at(model.score_timeline, t, on.classic_score);

    // 3. The skin style where the folder has the element's images.
    const HudSkinCache* cache = nullptr;
    if (!on.force_builtin && inputs.skin.legacy() != nullptr) {
        // Built on the first frame that needs it and reused afterwards. The pointer taken next
        // leads into this optional, so it must not be reset while the frame is being drawn.
        if (!hud.skin_cache) hud.skin_cache = build_hud_skin_cache(inputs.skin);
        cache = &*hud.skin_cache;
    }
    auto style = [](bool legacy) { return legacy ? HudStyle::Legacy : HudStyle::Builtin; };
    // Each font is tested on its own, so a skin with score digits but no combo digits gets a skin
    // score beside a built-in combo.
    const SkinNumberFont* score_font = cache && cache->score_font ? &*cache->score_font : nullptr;
    const SkinNumberFont* combo_font = cache && cache->combo_font ? &*cache->combo_font : nullptr;
    // The bar needs both of its images, while the overlay makes do with either one.
    const bool legacy_bar = cache && cache->colour_bar && cache->bar_bg;
    const bool legacy_overlay = cache && (cache->overlay_bg || cache->overlay_key);

    // 4-6. Counters, combo, the pie beside the skin's accuracy.
    CounterState& counters = anim.counters;
    draw_score(f, counters, score_font, values.score, on.classic_score);
    counts.score = style(score_font != nullptr);
    draw_accuracy(f, counters, score_font, values.accuracy);
    counts.accuracy = style(score_font != nullptr);
    if (scene.pp_enabled && draw_pp(f, counters, score_font != nullptr, model.pp_timeline))
        counts.pp = style(score_font != nullptr);
    draw_combo(f, counters, combo_font, model.score_timeline, values.combo);
    counts.combo = style(combo_font != nullptr);
    if (score_font != nullptr) {
        draw_progress_pie(f, counters, model);
        counts.progress_pie = HudStyle::Legacy;
    }

    // 7. Health.
    const double health = model.health.health_at(t);
    if (legacy_bar) {
        // Computing the look also moves the bar's state to t. Only the chosen style's state moves;
        // the other one stays where it was.
        draw_legacy_bar(f, *cache, legacy_bar_look(anim.legacy_bar, *cache, health, t));
        counts.health_bar = HudStyle::Legacy;
    } else {
        const BuiltinBarLook look = builtin_bar_look(anim.builtin_bar, hud.switches.intro_fill_pending, model, health, t);
        if (draw_builtin_bar(f, look)) counts.health_bar = HudStyle::Builtin;
    }

    // 8-9. The meter and the aim graph, when switched on.
    if (on.hit_error_meter)
        scene.counts.meter_ticks = draw_hit_error_meter(f, anim.meter, model, on.hit_error_bars);
    if (on.aim_graph) {
        const bool pp_shown = scene.pp_enabled && !model.pp_timeline.empty();
        // counts.score was set earlier in this same frame and tells whether the legacy heights
        // apply.
        const double top = aim_graph_top(counters, counts.score == HudStyle::Legacy, pp_shown);
        scene.counts.heatmap_cells += draw_aim_graph(f, model, top);
    }

    // 10. The keys.
    if (!on.input_overlay || hud.keys_hidden) return;
    // Reached only while the overlay shows, so key states do not follow presses made while it is
    // hidden. The press totals do not suffer, as they are looked up in the model.
    const KeysDown down = keys_down_at(model, t);
    const KeyCounts presses = key_counts_at(model, t);
    if (legacy_overlay) {
        // Each style has its own key states. Only this one tracks ever_pressed, which decides
        // whether a key shows its letter or its count.
        update_keys(anim.legacy_keys, down, t, true);
        draw_legacy_overlay(f, *cache, anim.legacy_keys, presses);
    } else {
        update_keys(anim.builtin_keys, down, t, false);
        draw_builtin_overlay(f, anim.builtin_keys, presses);
    }
    counts.input_overlay = style(legacy_overlay);
}

} // namespace quillon::hud

namespace quillon::scene {

void draw_hud(FrameContext& frame) {
    hud::draw(frame.scene, frame.model, frame.inputs, frame.batch, frame.scene.placement, frame.t);
}

} // namespace quillon::scene
