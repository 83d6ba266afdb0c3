/*
 * Computes and draws the health bar in a skin style and a built-in style. For each, a look
 * function advances the state to time t and returns plain values, and a draw function turns those
 * into sprites or lines without touching the state. The look functions compare health, misses and
 * time with the previous call, so they should run once per frame, before the matching draw.
 * Smoothing depends on the time since that call, and both styles have their own handling for time
 * moving backwards.
 */
#include "quillon/hud/health_bar.hpp"

#include "quillon/draw/scene_vertex.hpp"
#include "quillon/lib/atlas_key.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/num.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::hud {

namespace {

using scene::f32;
using scene::fade_progress;

// Differences this small are treated as no change, so floating-point noise does not start an
// animation.
constexpr double change_epsilon = 1e-9;
constexpr double full_health = 0.999999999;
constexpr double intro_fill_ms = 3000;
constexpr double intro_move_ms = 500;
constexpr double damage_hold_ms = 500;
constexpr double damage_slide_ms = 300;

// Texture pixels divided by the texture's scale give layout units: 200 pixels at scale 2 are 100
// units wide. The scale must not be zero.
double width_of(const skin::SkinTexture& t) { return static_cast<double>(t.width) / t.scale; }
double height_of(const skin::SkinTexture& t) { return static_cast<double>(t.height) / t.scale; }

// 1 - 2^(-dt / half_life): how far an exponential smoothing moves in dt.
double approach(double dt, double half_life) { return 1.0 - std::exp2(-dt / half_life); }

// u1 is the right end of the texture span to show; a caller that lowers it must shrink size.x by
// the same share, or the image is stretched.
void skin_sprite(HudFrame& f, const skin::SkinTexture& t, Point centre, Point size, Colour colour, bool additive,
                 float u1 = 1) {
    f.batch.sprite(f.atlas, AtlasKey::skin(t.key), centre, size, 0, colour, additive, mode_value(ShapeMode::Texture),
                   0, 0, u1, 1);
}

} // namespace

LegacyBarLook legacy_bar_look(LegacyBarState& state, const HudSkinCache& cache, double h, double t) {
    LegacyBarLook look;
    // 1. What changed since the last frame.
    if (h < state.previous - change_epsilon) {
        state.decreased = true;
        state.decrease_time = t;
        // Remembered at the moment of the loss, so the ghost keeps its growth even if the health
        // crosses 0.5 while it plays.
        state.decrease_left_high = h >= 0.5;
    } else if (h > state.previous + change_epsilon) {
        state.increased = true;
        state.increase_time = t;
    }
    state.previous = h;

    // 4-6. The colour frame, its shown width smoothed towards the health.
    double wc = 0;
    if (cache.colour_bar) {
        look.colour_frame = cache.colour_bar->frame_at(t);
        wc = width_of(*look.colour_frame);
    }
    // On the first frame, after 200 ms or more, or when time has not moved forward, dt is the full
    // 200 and the width lands on its target at once. Shorter gaps cover only part of the way.
    const double dt = std::isfinite(state.last_update) && state.last_update < t
                          ? scene::nan_clamp(t - state.last_update, 0.0, 200.0)
                          : 200.0;
    state.displayed_width += (h * wc - state.displayed_width) * ease(Easing::QuintOut, dt / 200.0);
    state.last_update = t;
    // A skin without a colour bar has wc = 0, and the test avoids dividing by it.
    look.fraction = wc > 0 ? scene::nan_clamp(state.displayed_width / wc, 0.0, 1.0) : 0.0;

    // 7. The danger colour of a marker skin.
    if (cache.has_marker) {
        if (h < 0.2) {
            // Black at 0.2 turning to red as health runs out: 0.1 gives half red.
            look.danger = {f32((0.2 - h) / 0.2), 0, 0, 1};
        } else if (h < 0.5) {
            // White at 0.5 darkening as health falls: 0.35 gives a grey of 0.7.
            const float grey = 1.0f - f32(2.0 * (0.5 - h));
            look.danger = {grey, grey, grey, 1};
        }
    }

    // 9. The indicator at the end of the bar.
    if (cache.has_marker) {
        // Points into the cache, so the cache must stay alive and unchanged until the look has
        // been drawn. has_marker must imply that bar_marker is set.
        look.indicator = &*cache.bar_marker;
        look.indicator_colour = look.danger;
        look.indicator_additive = h >= 0.5;
    } else if (h < 0.2 && cache.bar_ki_danger2) {
        // Each test also needs its texture, so a skin lacking the most urgent image falls through
        // to the next one, and with none of them the indicator stays null.
        look.indicator = &*cache.bar_ki_danger2;
    } else if (h < 0.5 && cache.bar_ki_danger) {
        look.indicator = &*cache.bar_ki_danger;
    } else if (cache.bar_ki) {
        look.indicator = &*cache.bar_ki;
    }

    // 10. A bulge as the health rises.
    const double since_increase = t - state.increase_time;
    if (state.increased && since_increase >= 0 && since_increase <= 150) look.bulge = 1.2 - 0.4 * since_increase / 150;

    // 12. The ghost of a loss.
    const double since_decrease = t - state.decrease_time;
    if (state.decreased && since_decrease < 120) {
        look.ghost = true;
        look.ghost_progress = ease(Easing::EaseOut, since_decrease / 120);
        look.ghost_growth = state.decrease_left_high ? 1.0 : 0.6;
    }
    return look;
}

void draw_legacy_bar(HudFrame& f, const HudSkinCache& cache, const LegacyBarLook& look) {
    const float s = f.s;
    if (cache.bar_bg) {
        const auto w = f32(width_of(*cache.bar_bg)) * s, h = f32(height_of(*cache.bar_bg)) * s;
        skin_sprite(f, *cache.bar_bg, {w / 2, h / 2}, {w, h}, {1, 1, 1, 1}, false);
    }
    const Point origin = cache.has_marker ? Point{12 * s, 16 * s} : Point{4.8f * s, 12.48f * s};
    // Without a colour frame both stay 0, which puts the indicator at the bar's origin.
    float visible = 0, hc = 0;
    if (look.colour_frame) {
        visible = f32(width_of(*look.colour_frame) * look.fraction) * s;
        hc = f32(height_of(*look.colour_frame)) * s;
        // Cropped to the health, not squeezed.
        if (visible > 0.5f)
            skin_sprite(f, *look.colour_frame, {origin.x + visible / 2, origin.y + hc / 2}, {visible, hc}, look.danger,
                        false, f32(look.fraction));
    }
    if (look.indicator == nullptr) return;
    const skin::SkinTexture& ind = *look.indicator;
    const Point centre{origin.x + visible, origin.y + hc / 2};
    const auto w = f32(width_of(ind)) * s, h = f32(height_of(ind)) * s;
    const auto g = f32(look.bulge);
    skin_sprite(f, ind, centre, {w * g, h * g}, look.indicator_colour, look.indicator_additive);
    if (look.ghost) {
        Colour c = look.indicator_colour;
        c.a *= f32(1.0 - look.ghost_progress);
        // With a growth of 0.6 and progress of 0.5 the ghost is drawn at 1.3 times its size, while
        // its alpha has dropped to half.
        const auto grow = f32(1.0 + look.ghost_growth * look.ghost_progress);
        skin_sprite(f, ind, centre, {w * grow, h * grow}, c, true);
    }
}

BuiltinBarLook builtin_bar_look(BuiltinBarState& state, bool& intro_fill_pending, const GameModel& model, double h,
                                double t) {
    const auto& misses = model.miss_times;
    auto misses_at = [&] {
        return static_cast<std::size_t>(std::upper_bound(misses.begin(), misses.end(), t) - misses.begin());
    };
    // 1. The step since the last frame; a step back ends the animations in flight.
    const double dt = t > state.last_update ? scene::nan_min(t - state.last_update, 100.0) : 0.0;
    if (t < state.last_update) {
        state.damage = false;
        state.intro = false;
        // Recounting here lets misses after the new time trigger again when playback reaches them.
        state.misses = misses_at();
    }
    state.last_update = t;

    // 2. A new miss holds the trailing segment where it was.
    const std::size_t count = misses_at();
    if (count < state.misses) state.misses = count;
    if (count > state.misses) {
        // The starting value is taken only when no hold is running, so misses in close succession
        // slide from where the first one found the bar.
        if (!state.damage) state.damage_from = state.trailing;
        state.damage = true;
        // Uses the newest miss's own time, so the hold does not depend on when the frame was
        // drawn; several misses in one frame count as one.
        state.damage_time = misses[count - 1];
        state.misses = count;
    }

    // 3. The latest hit at or before t lights the glow for 330 ms.
    const auto& marks = model.judgement_marks;
    auto it = std::partition_point(marks.begin(), marks.end(), [&](const JudgementMark& m) { return m.time <= t; });
    while (it != marks.begin()) {
        --it;
        // Misses are passed over until the nearest earlier hit is found. The search ends there
        // even if that hit is too old to light the glow.
        if (!pellory::is_hit(it->result)) continue;
        if (t - it->time < 330) {
            state.glow = true;
            state.glow_start = it->time;
        }
        break;
    }

    // 4. The target: at full health the bar first fills over the opening 3 s.
    double target = h;
    auto start_intro = [&] {
        if (intro_fill_pending && std::isfinite(t)) {
            state.intro = true;
            state.intro_start = t;
            // The eased move starts from the value now shown, so the bar does not jump. Clearing
            // the pending flag makes each fill start it once.
            state.intro_from = state.main;
            intro_fill_pending = false;
        }
    };
    if (h >= full_health) {
        const double fill = scene::nan_clamp(t / intro_fill_ms, 0.0, 1.0);
        if (fill < 1) {
            // The target climbs with time itself: at 1500 ms it is 0.5. Losing health before 3 s
            // also ends the fill, through the other branch.
            target = fill;
            intro_fill_pending = true;
        } else {
            start_intro();
        }
    } else {
        start_intro();
    }

    // 5. The main value: the intro's eased move, else smoothing.
    if (state.intro && t < state.intro_start + intro_move_ms) {
        state.main = state.intro_from +
                     (target - state.intro_from) * ease(Easing::QuintOut, (t - state.intro_start) / intro_move_ms);
    } else {
        state.intro = false;
        if (dt > 0) state.main += (target - state.main) * approach(dt, 50);
    }

    // 6. The trailing value: held for 500 ms after a miss, then slid over 300 ms.
    if (!state.damage) {
        if (dt > 0) state.trailing += (target - state.trailing) * approach(dt, 50);
    } else if (target >= state.damage_from - 0.000001) {
        // Health has recovered to where the slide would start, so nothing remains to show as lost,
        // and smoothing resumes on the next frame.
        state.damage = false;
    } else {
        const double e = t - state.damage_time;
        if (e >= damage_hold_ms) {
            // For a miss at 1000 the trailing value moves from 1500 to 1800, so 1650 is halfway
            // through the eased time. Before 1500 it is left as it was.
            state.trailing = state.damage_from + (target - state.damage_from) *
                                                     ease(Easing::QuintOut, (t - (state.damage_time + damage_hold_ms)) /
                                                                                damage_slide_ms);
        }
        if (e >= damage_hold_ms + damage_slide_ms) state.damage = false;
    }

    // 7. Shown while there is health to show.
    if (dt > 0) state.visibility += ((target > 0 ? 1.0 : 0.0) - state.visibility) * approach(dt, 40);

    BuiltinBarLook look;
    look.main = state.main;
    look.trailing = state.trailing;
    look.visibility = state.visibility;
    const double d = t - state.glow_start;
    if (state.glow && d >= 0 && d < 30) {
        look.glow = 0.8;
    } else if (state.glow && d >= 30 && d < 330) {
        // The glow holds 0.8 for 30 ms and then eases to 0 over the next 300.
        look.glow = (1.0 - ease(Easing::QuintOut, (d - 30) / 300)) * 0.8;
    }
    look.damage = state.damage;
    look.damage_elapsed = t - state.damage_time;
    return look;
}

bool draw_builtin_bar(HudFrame& f, const BuiltinBarLook& look) {
    if (!(look.visibility > 0.003)) return false;
    const float s = f.s, y = 30 * s, vis = f32(look.visibility), k = f32(look.glow);
    auto line = [&](float x0, float x1, float radius, Colour c, bool additive) {
        f.batch.line({x0, y}, {x1, y}, radius, c, c, additive);
    };
    line(1.5f * s, 43.5f * s, 1.5f * s, {1, 1, 1, vis}, false);
    // The bar spans 50 to 350 layout units, so a value of 0.5 ends at 200.
    const float xm = 50 * s + 300 * s * f32(scene::nan_clamp(look.main, 0.0, 1.0));
    const float xt = 50 * s + 300 * s * f32(scene::nan_clamp(look.trailing, 0.0, 1.0));
    // The trailing segment is drawn only where it extends more than half a pixel past the main
    // bar.
    if (xt > xm + 0.5f) {
        Colour c;
        if (look.damage) {
            const double e = look.damage_elapsed;
            // Green and blue drop from 1 to about 0.576 in 100 ms, then to about 0.365 by 500 ms.
            // The constants make the two stages meet at 100 ms.
            double g = e < 100 ? 1.0 - 0.42352939 * ease(Easing::QuintOut, e / 100)
                               : 0.5764706 - 0.21176472 * ease(Easing::QuintOut, fade_progress(e, 100, 400));
            // From 500 to 800 ms, while the segment slides, the red returns to white.
            g += (1.0 - g) * ease(Easing::EaseIn, fade_progress(e, 500, 300));
            const float gk = f32(g + k * (1.0 - g));
            c = {1, gk, gk, 0.5f * vis};
        } else {
            // Moves a channel towards 1 by the glow: 0.5 with a glow of 0.8 becomes 0.9.
            auto lit = [k](float v) { return v + k * (1 - v); };
            c = {lit(0.49411765f), lit(0.84313726f), lit(0.99215686f), lit(0.43137255f) * 0.5f * vis};
        }
        line(xm, xt, 16 * s, c, true);
    }
    if (xm > 50 * s + 0.5f) {
        line(50 * s, xm, 10 * s, {1, 1, 1, 0.9f * vis}, true);
        line(50 * s, xm, 5 * s, {1, 1, 1, vis}, true);
    }
    return true;
}

} // namespace quillon::hud
