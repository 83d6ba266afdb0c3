/*
 * Turns a spinner's times, its judgement and its animation record into the plain numbers the
 * drawing needs: opacity, sizes, turns and bar counts. Nothing is stored here, so a seek in either
 * direction gives the right values for the times read from the spinner itself. The two bonus
 * functions also read the record, so it must be updated for the frame before they are called. An
 * empty result means there is nothing to draw.
 */
#include "quillon/scene/spinner_looks.hpp"

#include "platform/sys/num.hpp"
#include "quillon/scene/ease_out.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/num.hpp"

#include <cmath>
#include <cstdint>

namespace quillon::scene {

namespace {

// 1 + (y - 1)^5 through std::pow, unclamped. std::pow can round apart from the product in
// quint_out, so the two are not interchangeable.
double pow_quint_out(double y) { return 1.0 + std::pow(y - 1.0, 5.0); }

bool judged(const GameObject& o) { return o.judgement.result != pellory::not_judged; }

} // namespace

std::optional<double> spinner_alpha(const GameObject& spinner, double t, bool skin_folder, bool hidden) {
    if (t < spinner.start_time - spinner.preempt) return std::nullopt;
    double a = 1.0;
    if (judged(spinner)) {
        if (t > spinner.judgement.time + 400.0) return std::nullopt;
        a = 1.0 - fade_progress(t, spinner.judgement.time, 240.0);
    }
    if (skin_folder) a *= fade_progress(t, spinner.start_time - spinner.fade_in, spinner.fade_in);
    if (hidden) a *= 1.0 - fade_progress(t, spinner.end_time, 0.3 * spinner.preempt);
    // Written as a negated comparison so that a NaN alpha also counts as not shown.
    if (!(a > spinner_min_alpha)) return std::nullopt;
    return a;
}

double spinner_elapsed(const GameObject& spinner, double t) {
    return fade_progress(t, spinner.start_time, nan_max(spinner.duration, 0.0));
}

SpinnerIntro spinner_intro(const GameObject& spinner, double t) {
    const double preempt = spinner.preempt;
    const double appear = spinner.start_time - preempt;
    // Two steps with a rest between them: with a preempt of 600 ms the first runs from 300 to 150
    // ms before the start, the second over the 300 ms after it. The hub goes 0, 0.3, 0.8 and the
    // disc 0, 0.2, 1.
    const double first = pow_quint_out(fade_progress(t, appear + preempt / 2, preempt / 4));
    const double second = pow_quint_out(fade_progress(t, spinner.start_time, preempt / 2));
    return {0.3 * first + 0.5 * second, 0.2 * first + 0.8 * second};
}

SpinnerJudgedScale spinner_judged_scale(const GameObject& spinner, double disc, double t) {
    if (!judged(spinner) || t < spinner.judgement.time) return {disc, 0.0};
    const double z = fade_progress(t, spinner.judgement.time, 320.0);
    if (pellory::is_hit(spinner.judgement.result)) return {disc + (1.2 - disc) * quad_out(z), 180.0 * z};
    return {disc + (0.8 - disc) * z * z, 0.0};
}

int spinner_metre_bars(double t, double v, bool blink) {
    if (blink) v = nan_min(v, 99.0);
    if (!(v > 0)) return 0;
    int bars = static_cast<int>(std::floor(nan_min(v, 100.0) / 10.0));
    if (blink) {
        // Whole milliseconds and whole percent; the products wrap as unsigned 64-bit numbers.
        const auto ms = lumo::saturating_cast<std::uint64_t>(t);
        const auto percent = lumo::saturating_cast<std::uint64_t>(v);
        const double flicker = static_cast<double>((ms * 0x9e3779b1ull + percent) % 1000ull) / 1000.0;
        // The remainder is the chance of one more bar: v = 47 gives 4 full bars, and a fifth
        // whenever the flicker value is below 0.7. The cap at 99 leaves at most 9 full bars, so
        // the extra one never exceeds ten.
        if (std::fmod(v, 10.0) / 10.0 > flicker) ++bars;
    }
    return bars;
}

std::optional<SpinnerBonusLook> skin_spinner_bonus(const SpinnerAnim& anim, double t) {
    if (anim.bonus_state == bonus_none || anim.bonus_shown == 0) return std::nullopt;
    const bool all = anim.bonus_state == bonus_all_reached;
    const double age = t - anim.bonus_time;
    const double w = fade_progress(age, 0.0, all ? 1000.0 : 800.0);
    const double scale = all ? 1.4 + 0.4 * quad_out(w) : 1.25 - 0.45 * quad_out(w);
    // With every bonus reached the digits are gone after 500 ms, while their growth is timed over
    // 1000 ms, so they vanish while still growing.
    const double alpha = 1.0 - quad_out(fade_progress(age, 0.0, all ? 500.0 : 800.0));
    if (!(alpha > spinner_min_alpha)) return std::nullopt;
    return SpinnerBonusLook{scale, alpha};
}

std::optional<BuiltinBonusLook> builtin_spinner_bonus(const SpinnerAnim& anim, double t) {
    if (!anim.flag_seen || anim.bonus_state == bonus_none || anim.bonus_shown == 0) return std::nullopt;
    if (!(t < anim.bonus_time + 1500.0)) return std::nullopt;
    const double age = t - anim.bonus_time;
    const double q = pow_quint_out(nan_min(age / 1000.0, 1.0));
    if (anim.bonus_state == bonus_all_reached)
        return BuiltinBonusLook{true, 1.5 + 1.3 * q, nan_max(1.0 - age / 500.0, 0.0)};
    return BuiltinBonusLook{false, 1.5 - 0.5 * q, 1.0 - age / 1500.0};
}

} // namespace quillon::scene
