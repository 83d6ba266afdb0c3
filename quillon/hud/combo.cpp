/*
 * Turns combo changes into timed animation state, then reads that state back as what to draw at
 * time t, in two styles. The event functions store start times and values; the look functions
 * derive scale, colour, alpha and number from them and write part of the result back. Events up to
 * t must therefore be fed in order before the look for t, because the next event builds on the
 * scale or number last shown.
 */
#include "quillon/hud/combo.hpp"

#include "quillon/hud/number_text.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/num.hpp"

namespace quillon::hud {

namespace {

using scene::fade_progress;

constexpr double break_recovery_ms = 2000;
constexpr double bump_ms = 500;
constexpr double increment_delay_ms = 160;
constexpr double pop_ms = 300;
constexpr double fade_ms = 100;
constexpr double bounce_ms = 100;

} // namespace

void builtin_combo_event(BuiltinCombo& combo, std::int64_t c, double tf) {
    const std::int64_t o = combo.previous;
    // A drop from 1 to 0 does not count as a break: it gets the 500 ms tween and no flash.
    const bool broke = o >= 2 && c == 0;
    // Gains in quick succession build on the scale last shown: 1.0 starts at 1.1, while 1.3 would
    // give 1.43 and is held at 1.4. A drop from 1.0 starts at 0.8.
    const double from = scene::nan_clamp(combo.scale * (c > o ? 1.1 : 0.8), 0.6, 1.4);
    combo.tween = ScaleTween{tf, tf + (broke ? break_recovery_ms : bump_ms), from, 1.0, Easing::QuintOut};
    if (broke) {
        combo.flash = true;
        combo.flash_start = tf;
    }
    const auto value = static_cast<double>(c);
    // A roll already heading for this value keeps its progress instead of starting again.
    if (!(combo.number.target == value)) combo.number.restart(value, tf);
    combo.previous = c;
}

BuiltinComboLook builtin_combo_look(BuiltinCombo& combo, std::int64_t current, double t) {
    BuiltinComboLook look;
    if (combo.tween) {
        const ScaleTween& w = *combo.tween;
        look.scale = tween(t, w.start_time, w.end_time, w.from, w.to, w.easing);
    }
    combo.scale = look.scale;
    combo.number.update(static_cast<double>(current), t);
    look.number = displayed_integer(combo.number.displayed);
    if (combo.flash && t < combo.flash_start + break_recovery_ms) {
        // p falls from 1 to 0 and is taken off green and blue, so the text goes from red back to
        // white.
        const auto p = static_cast<float>(1.0 - ease(Easing::QuintOut, fade_progress(t, combo.flash_start, break_recovery_ms)));
        look.colour = {1, 1 - p, 1 - p, 1};
    }
    return look;
}

void legacy_combo_event(LegacyCombo& combo, std::int64_t c, double tf) {
    const std::int64_t o = combo.previous;
    if (c == 0 && o >= 1) {
        // A break: the number counts down to 0 at 20 ms a step.
        combo.break_roll = true;
        combo.break_from = combo.displayed;
        combo.break_start = tf;
        // A displayed 30 rolls for 600 ms. The floor of 1 ms keeps the duration above zero when 0
        // is displayed.
        combo.break_duration = scene::nan_max(20.0 * combo.displayed, 1.0);
        combo.pending = combo.pop = combo.bounce = false;
        combo.alpha = 1;
        combo.fade = false;
    } else if (c == o + 1) {
        // One more: the ghost pops now, the number follows once the ghost has grown.
        // The previous one still pending: it lands now, with its bounce.
        if (combo.displayed + 1 == static_cast<double>(o)) {
            combo.bounce = true;
            combo.bounce_start = tf;
        }
        // Going from 5 to 6, the number stays at 5 until legacy_combo_look adds the last 1, 160 ms
        // later.
        combo.displayed = static_cast<double>(o);
        combo.pending = true;
        combo.pending_due = tf + increment_delay_ms;
        combo.pop = true;
        combo.pop_start = tf;
        combo.pop_value = c;
        combo.break_roll = false;
        combo.alpha = 1;
        combo.fade = false;
    } else {
        combo.displayed = static_cast<double>(c);
        combo.pending = combo.break_roll = combo.pop = combo.bounce = false;
        combo.alpha = c >= 1 ? 1 : 0;
        combo.fade = false;
    }
    combo.previous = c;
}

LegacyComboLook legacy_combo_look(LegacyCombo& combo, double t) {
    if (combo.pending && combo.pending_due <= t) {
        combo.pending = false;
        combo.displayed += 1;
        combo.bounce = true;
        // Dated from when the step was due, not from this frame, so a late frame joins the bounce
        // partway.
        combo.bounce_start = combo.pending_due;
    }
    if (combo.break_roll) {
        combo.displayed = combo.break_from * (1.0 - fade_progress(t, combo.break_start, combo.break_duration));
        // Testing fade keeps fade_start at the first frame that reached 0; otherwise each frame
        // would restart the fade.
        if (combo.displayed <= 0 && !combo.fade) {
            combo.fade = true;
            combo.fade_start = t;
        }
    }
    if (combo.fade) combo.alpha = 1.0 - fade_progress(t, combo.fade_start, fade_ms);

    LegacyComboLook look;
    const double d = t - combo.bounce_start;
    if (combo.bounce && d >= 0 && d <= bounce_ms) {
        look.bounce = d < 50 ? 1.0 + 0.1 * ease(Easing::EaseIn, d / 50) : 1.1 - 0.1 * ease(Easing::EaseOut, (d - 50) / 50);
    }
    look.number = displayed_integer(combo.displayed);
    look.alpha = combo.alpha;
    // The roll's 0 stays visible while it fades; outside a roll a 0 is hidden.
    look.main_shown = combo.alpha > 0.004 && (combo.break_roll || look.number >= 1);
    if (combo.pop && t - combo.pop_start < pop_ms) {
        const double p = fade_progress(t, combo.pop_start, pop_ms);
        look.pop_alpha = 0.6 - 0.6 * p;
        look.pop_size = 1.56 - 0.56 * p;
        look.pop_value = combo.pop_value;
        look.pop_shown = look.pop_alpha > 0.004;
    }
    return look;
}

} // namespace quillon::hud
