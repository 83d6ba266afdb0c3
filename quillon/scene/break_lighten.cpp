#include "quillon/scene/break_lighten.hpp"

#include "quillon/game/game_model.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/num.hpp"

#include <cmath>
#include <limits>

namespace quillon::scene {

namespace {

constexpr double max_lighten = 0.3;
constexpr double lighten_fade = 800.0;
constexpr double letterbox_fade = 325.0;

bool counts(const tarnwick::BreakPeriod& b) { return b.end - b.start >= min_break_length; }

} // namespace

float break_lighten_curve(std::span<const tarnwick::BreakPeriod> breaks, bool has_objects, double first_start,
                          double last_end, double t) {
    if (std::isnan(t)) return 0.0f;
    // The point in force is the last one, in time order, at or before t; among points of equal
    // time the later-added one wins, as a stable sort of the points would order them. Walking
    // them in the order they are added finds it without building the list.
    double best_time = -std::numeric_limits<double>::infinity();
    bool best_lit = true;
    auto consider = [&](double time, bool lit) {
        if (time <= t && time >= best_time) {
            best_time = time;
            best_lit = lit;
        }
    };
    if (has_objects) consider(first_start - 2000.0, false);
    for (const auto& b : breaks) {
        if (!counts(b)) continue;
        consider(b.start, true);
        consider(b.end - letterbox_fade, false);
    }
    if (has_objects) consider(last_end, true);

    const double p = fade_progress(t, best_time, lighten_fade);
    const double m = 1.0 + std::pow(p - 1.0, 5.0);  // quintic ease-out
    return static_cast<float>(best_lit ? max_lighten * m : max_lighten * (1.0 - m));
}

float break_lighten_at(const GameModel& model, double t) {
    const bool has_objects = !model.objects.empty();
    const double first_start = has_objects ? model.objects.front().start_time : 0.0;
    const double last_end = has_objects ? model.objects.back().end_time : 0.0;
    return break_lighten_curve(model.breaks, has_objects, first_start, last_end, t);
}

float background_brightness(float opacity, bool lighten, const GameModel& model, double t) {
    if (lighten) return nan_min(opacity + break_lighten_at(model, t), 1.0f);
    return nan_clamp(opacity, 0.0f, 1.0f);
}

double letterbox_alpha(std::span<const tarnwick::BreakPeriod> breaks, double t) {
    double a = 0.0;
    for (const auto& b : breaks) {
        if (!counts(b) || !(b.start <= t && t <= b.end)) continue;
        const double in = fade_progress(t, b.start, letterbox_fade);
        const double out = 1.0 - fade_progress(t, b.end - letterbox_fade, letterbox_fade);
        a = nan_max(a, nan_min(in, out));
    }
    return a;
}

} // namespace quillon::scene
