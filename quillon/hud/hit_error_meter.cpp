/*
 * Draws the hit-error meter and the live aim graph from the play's judged hits.
 * draw_hit_error_meter first lets update_meter fold newly reached records into the running mean
 * held in MeterState, then paints window bars, centre dot, ticks, inner dot, mean marker and
 * texts, later ones on top. A tick's look follows from its record and the time alone, while the
 * mean and its marker build up from frame to frame. Records must be sorted by time, because the
 * reached ones are found by binary search. The aim graph keeps no state here.
 */
#include "quillon/hud/hit_error_meter.hpp"

#include "pellory/hit_result.hpp"
#include "platform/sys/num.hpp"
#include "quillon/game/judgement_queries.hpp"
#include "quillon/lib/easing.hpp"
#include "quillon/results/aim_error.hpp"
#include "quillon/scene/fade.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace quillon::hud {

namespace {

using scene::fade_progress;

constexpr Colour great_colour{0.4f, 0.8f, 1.0f, 1};
constexpr Colour ok_colour{0.5333333f, 0.7019608f, 0.0f, 1};
constexpr Colour meh_colour{1.0f, 0.8f, 0.1333333f, 1};
constexpr Colour miss_colour{1.0f, 0.0f, 0.0f, 1};
constexpr Colour good_colour{0.7019608f, 0.8509804f, 0.2666667f, 1};
constexpr Colour other_colour{0.6f, 0.9333333f, 1.0f, 1};
constexpr Colour inner_dot{0.30769232f, 0.61538464f, 0.7692308f, 1};

Colour with_alpha(Colour c, double a) { return {c.r, c.g, c.b, static_cast<float>(a)}; }

double clamp_unit(double v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }

} // namespace

// Each record is folded in once, with processed as the mark. Going back in time leaves mean and
// marker as they are, while the returned count does shrink.
std::size_t update_meter(MeterState& state, std::span<const HitErrorPoint> records, double t) {
    const auto n = static_cast<std::size_t>(
        std::upper_bound(records.begin(), records.end(), t,
                         [](double at, const HitErrorPoint& r) { return at < r.time; }) -
        records.begin());
    if (n > state.processed) {
        // From a mean of 0, errors of 20 and then 10 give 2 and then 0.9 * 2 + 0.1 * 10 = 2.8.
        for (std::size_t i = state.processed; i < n; ++i) state.mean = 0.9 * state.mean + 0.1 * records[i].error;
        const double at = records[n - 1].time;
        // The old marker is read at the new start time before it is replaced, so the motion
        // carries on from where it stood instead of jumping. Several records reached in one frame
        // share one tween, which starts at the last one's time.
        state.marker = MeanTween{at, marker_mean(state, at), state.mean};
        state.processed = n;
    }
    // Set once and then kept, since the meter's opening animations are all measured from it.
    if (n > 0 && !state.first_time) state.first_time = records.front().time;
    return n;
}

double marker_mean(const MeterState& state, double t) {
    if (!state.marker) return 0;
    const MeanTween& m = *state.marker;
    return tween(t, m.start_time, m.start_time + 800, m.from, m.to, Easing::QuintOut);
}

Colour tick_colour(std::uint8_t result) {
    using pellory::HitResult;
    // The record holds its result as a plain byte; a value without a case here gets other_colour.
    switch (static_cast<HitResult>(result)) {
    case HitResult::Miss:
    case HitResult::LargeTickMiss:
    case HitResult::IgnoreMiss: return miss_colour;
    case HitResult::Meh: return meh_colour;
    case HitResult::Ok: return ok_colour;
    case HitResult::Good: return good_colour;
    case HitResult::Great:
    case HitResult::Perfect:
    case HitResult::LargeTickHit:
    case HitResult::SmallTickHit:
    case HitResult::SliderTailHit: return great_colour;
    default: return other_colour;
    }
}

std::optional<TickLook> tick_look(const HitErrorPoint& record, double t, double meh_window) {
    const double d = t - record.time;
    // The range is tested in negated form so that a NaN difference is rejected too.
    if (!(d >= 0 && d <= meter_tick_life)) return std::nullopt;
    TickLook look;
    // A tick grows and brightens for 100 ms, then fades over 5000 ms, together meter_tick_life.
    // Halfway through the fade, at 2600 ms, alpha is down to 0.3 but the height is still 1 -
    // 0.5^5, about 0.97, so it dims long before it shrinks.
    if (d < 100) {
        look.grow = ease(Easing::QuintOut, d / 100);
        look.alpha = 0.6 * look.grow;
    } else {
        const double p = fade_progress(d, 100, 5000);
        look.alpha = 0.6 * (1 - p);
        look.grow = 1 - ease(Easing::QuintIn, p);
    }
    if (!(look.alpha > 0.004)) return std::nullopt;
    // An error of 60 against a window of 120 lands at 0.5. The floor of 1 avoids dividing by zero,
    // and errors beyond the window are held at the meter's end.
    look.place = clamp_unit(record.error / std::max(meh_window, 1.0));
    return look;
}

std::uint32_t draw_hit_error_meter(HudFrame& f, MeterState& state, const GameModel& model, bool bars) {
    // Has to come first: it sets first_time, and n bounds the indices into hit_errors below.
    const std::size_t n = update_meter(state, model.hit_errors, f.t);
    if (n == 0 || !state.first_time) return 0;
    const float s = f.s;
    const double t = f.t, first = *state.first_time;
    const float cx = f.width / 2, cy = 736 * s, half = 230 * s;
    const double meh = std::max(model.meh_window, 1.0);
    const double a = ease(Easing::QuintOut, fade_progress(t, first, 500));
    const double w = ease(Easing::QuintOut, fade_progress(t, first, 800));
    DrawBatch& batch = f.batch;

    if (bars) {
        // Windows become shares of the meh window. With 40, 80 and 120 at s = 1 and fully opened,
        // great ends at 76.7, ok at 153.3 and meh at 230; the solid part of meh ends at 153.3 +
        // 0.8 * 76.7 = 214.7.
        const auto fg = static_cast<float>(clamp_unit(model.great_window / meh) * half * w);
        const auto fo = static_cast<float>(clamp_unit(model.ok_window / meh) * half * w);
        const auto fm = static_cast<float>(half * w);
        const float fz = fo + 0.8f * (fm - fo);
        for (const float side : {-1.0f, 1.0f}) {
            batch.line({cx, cy}, {cx + side * fg, cy}, s, with_alpha(great_colour, a), with_alpha(great_colour, a), false);
            batch.line({cx + side * fg, cy}, {cx + side * fo, cy}, s, with_alpha(ok_colour, a), with_alpha(ok_colour, a),
                       false);
            batch.line({cx + side * fo, cy}, {cx + side * fz, cy}, s, with_alpha(meh_colour, a),
                       with_alpha(meh_colour, a), false);
            // The meh zone fades out over its last fifth.
            const Colour inner = with_alpha(meh_colour, a), outer = with_alpha(meh_colour, 0);
            // On the left side x1 lies left of x0. The colours go with the corners, so the
            // transparent edge is the outer one on both sides.
            const float x0 = cx + side * fz, x1 = cx + side * fm;
            batch.quad({Point{x0, cy - s}, {x1, cy - s}, {x1, cy + s}, {x0, cy + s}}, {inner, outer, outer, inner},
                       false);
        }
    }

    const auto r = static_cast<float>(4 * s * ease(Easing::ElasticHalfOut, fade_progress(t, first, 1000)));
    const bool dot = a > 0.003 && r > 0.1f;
    if (dot) batch.disc({cx, cy}, r, with_alpha(great_colour, a), with_alpha(great_colour, a), false);

    std::uint32_t ticks = 0;
    // Only the latest records are visited: n = 120 starts at 70, n = 3 at 0. Taking the minimum
    // first keeps the unsigned subtraction from wrapping.
    for (std::size_t i = n - std::min(n, meter_tick_limit); i < n; ++i) {
        const HitErrorPoint& record = model.hit_errors[i];
        const auto look = tick_look(record, t, meh);
        if (!look) continue;
        const float x = cx + static_cast<float>(look->place) * half;
        const float h = 7 * s * static_cast<float>(std::max(look->grow, 0.0));
        const Colour c = with_alpha(tick_colour(record.result), look->alpha);
        batch.line({x, cy - h}, {x, cy + h}, 2 * s, c, c, true);
        ++ticks;
    }

    // Comes after the ticks so that it covers those crossing the centre.
    if (dot) batch.disc({cx, cy}, r / 2, with_alpha(inner_dot, a), with_alpha(inner_dot, a), false);

    const double m = ease(Easing::QuintOut, fade_progress(t, first + 450, 250));
    if (m > 0.003) {
        const float x = cx + static_cast<float>(clamp_unit(marker_mean(state, t) / meh)) * half;
        const float b = 6.709375f * s, y = cy + 13 * s;
        const Colour c{1, 1, 1, static_cast<float>(m)};
        const Point apex{x, y - 0.3025f * b};
        batch.line({x + b / 2, y + 0.3025f * b}, apex, 0.752f * s, c, c, false);
        batch.line(apex, {x - b / 2, y + 0.3025f * b}, 0.752f * s, c, c, false);
    }

    const FontGlyphs& glyphs = f.atlas.font(FontFace::Exo2SemiBold);
    const double q = 0.5 * fade_progress(t, first, 500);
    if (q > 0.004) {
        const Colour c{1, 1, 1, static_cast<float>(q)};
        batch.text(f.atlas, glyphs, "EARLY", {cx - half - 30 * s, cy}, 10 * s, c, s, false);
        batch.text(f.atlas, glyphs, "LATE", {cx + half + 24 * s, cy}, 10 * s, c, s, false);
    }
    // The rate is read from the latest reached record, not computed here; n is at least 1 after
    // the early return.
    const auto ur = lumo::saturating_cast<std::int64_t>(lumo::round_half_away(model.hit_errors[n - 1].unstable_rate));
    batch.text(f.atlas, glyphs, fmt::format("UR {}", ur), {cx, cy - 26 * s}, 22 * s, {1, 1, 1, 0.95f}, 2 * s, false);
    return ticks;
}

// Legacy heights of 40 and 24 give 40 + 9 + 24 = 73, or 107 with pp; the built-in counters give 50
// or 84.
double aim_graph_top(const CounterState& counters, bool legacy_counters, bool pp_shown) {
    double top = legacy_counters ? counters.score_height + 9 + counters.accuracy_height : 50.0;
    if (pp_shown) top += 34;
    return top;
}

std::uint32_t draw_aim_graph(HudFrame& f, const GameModel& model, double top) {
    const auto records = judgements_until(model.judgement_records, f.t);
    // The scale is a divisor below, so zero, negative and NaN all end the draw here.
    if (records.empty() || !(f.s > 0)) return 0;
    const results::PanelCanvas canvas{f.atlas, f.batch, f.s};
    // The centre is in layout units, hence the division: a width of 1920 at s = 2 gives 960 - 95 =
    // 865.
    const Point centre{f.width / f.s - 95, static_cast<float>(top + 87)};
    return results::draw_aim_error(canvas, centre, 150, records, false);
}

} // namespace quillon::hud
