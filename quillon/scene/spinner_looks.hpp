#pragma once
// The time-dependent numbers of a spinner's two drawings, apart from the drawing itself: its
// alpha, the built-in intro and judgement scale, the skin metre's flicker, the "clear" pop and
// the bonus digits' scale and fade.

#include "quillon/game/game_object.hpp"
#include "quillon/scene/spinner_anim.hpp"

#include <optional>

namespace quillon::scene {

// Below this alpha nothing of a spinner is drawn.
inline constexpr double spinner_min_alpha = 0.003;

// The spinner's alpha at t, or nothing when it is not shown: before it appears, 400 ms after its
// judgement, or faded out. `skin_folder` adds the fade-in; `hidden` the fade after the end.
std::optional<double> spinner_alpha(const GameObject& spinner, double t, bool skin_folder, bool hidden);

// The spinner's elapsed fraction 0..1; a duration that is not positive is at 1 from the start.
double spinner_elapsed(const GameObject& spinner, double t);

// Built-in drawing: the intro pair (hub size, disc size) ...
struct SpinnerIntro {
    double hub = 0;
    double disc = 0;
};
SpinnerIntro spinner_intro(const GameObject& spinner, double t);

// ... and the disc's scale and extra turn once judged: a hit grows it to 1.2 and turns it half
// a turn, anything else shrinks it to 0.8, both over 320 ms.
struct SpinnerJudgedScale {
    double scale = 0;
    double extra_degrees = 0;
};
SpinnerJudgedScale spinner_judged_scale(const GameObject& spinner, double disc, double t);

// Skin metre: how many of the ten bars show at t for v = progress × 100. With blinking, v stops
// at 99 and the next bar flickers in by a fraction drawn from t and v.
int spinner_metre_bars(double t, double v, bool blink);

// Skin bonus digits: their scale and fade alpha, or nothing when none are drawn.
struct SpinnerBonusLook {
    double scale = 0;
    double alpha = 0;
};
std::optional<SpinnerBonusLook> skin_spinner_bonus(const SpinnerAnim& anim, double t);

// Built-in bonus text ("MAX" when every bonus is reached): size factor and fade, or nothing.
struct BuiltinBonusLook {
    bool max = false;
    double size_factor = 0;
    double fade = 0;
};
std::optional<BuiltinBonusLook> builtin_spinner_bonus(const SpinnerAnim& anim, double t);

} // namespace quillon::scene
