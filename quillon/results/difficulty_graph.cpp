/*
 * Plots up to three strain curves over one shared time axis, with a legend and a column of dashes
 * and a cross for each miss. The time range is settled first, since the curves and the miss marks
 * are all placed through it by time_x. Each curve is scaled to its own peak, so the heights of two
 * curves can't be compared with each other.
 */
#include "quillon/results/difficulty_graph.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillon::results {

namespace {

constexpr Colour base_colour = rgb(0xFFFFFF, 0.25f);
constexpr Colour dash_colour = rgb(0x9E9E9E, 0.75f);
constexpr Colour miss_cross_colour = rgb(0xED1121);

struct Series {
    const TimedValues* points;
    const char* label;
    Colour colour;
};

// The entries point into the model, which must outlive them. Their order decides which curve sets
// the time range and which legend row each one gets.
std::array<Series, 3> series_of(const GameModel& model) {
    return {{{&model.aim_curve, "AIM", rgb(0xE066FF)},
             {&model.speed_curve, "SPEED", rgb(0x66CCFF)},
             {&model.reading_curve, "READING", rgb(0x66FF66)}}};
}

} // namespace

bool has_difficulty_graph(const GameModel& model) {
    return model.aim_curve.size() >= 2 || model.speed_curve.size() >= 2 || model.reading_curve.size() >= 2;
}

std::optional<TimeRange> difficulty_time_range(const GameModel& model) {
    for (const Series& s : series_of(model)) {
        if (s.points->empty()) continue;
        TimeRange r{s.points->front().first, s.points->back().first};
        // The last object's end is compared with t0, not with the curve's last point, so the axis
        // can end before the curve does. time_x then holds the excess points at the right edge.
        if (!model.objects.empty() && model.objects.back().end_time > r.t0) r.t1 = model.objects.back().end_time;
        return r;
    }
    return std::nullopt;
}

float time_x(double t, const TimeRange& range, float left, float width) {
    const double span = range.t1 - range.t0;
    // Written as a negation so that a NaN span also returns the left edge instead of reaching the
    // division.
    if (!(span > 0)) return left;
    const double f = std::clamp((t - range.t0) / span, 0.0, 1.0);
    // std::clamp lets NaN through, so a NaN time is turned into 0 here.
    return left + width * static_cast<float>(std::isnan(f) ? 0.0 : f);
}

std::vector<Point> difficulty_points(std::span<const std::pair<double, double>> series, const TimeRange& range,
                                     float left, float width, float bottom) {
    // Starting just above zero keeps an all-zero series from dividing by zero: it lies flat on the
    // bottom. With values 2 and 4 the peak is 4, and the points stand 41.5 and 83 units up.
    double peak = 1e-9;
    for (const auto& [t, v] : series) {
        if (v > peak) peak = v;
    }
    std::vector<Point> out;
    out.reserve(series.size());
    for (const auto& [t, v] : series) {
        if (std::isnan(v) || std::isnan(t)) continue;
        out.push_back({time_x(t, range, left, width),
                       bottom - static_cast<float>(v / peak) * difficulty_plot_height});
    }
    return out;
}

std::vector<float> miss_marks(std::span<const double> miss_times, const TimeRange& range, float left, float width) {
    std::vector<float> out;
    for (const double m : miss_times) {
        // Misses outside the range are dropped here because time_x would otherwise pile them up at
        // the edges.
        if (range.t0 <= m && m <= range.t1) out.push_back(time_x(m, range, left, width));
    }
    return out;
}

void difficulty_line(const PanelCanvas& canvas, std::span<const std::pair<double, double>> series, Colour colour,
                     float left, float width, float bottom, const TimeRange& range) {
    std::vector<Point> points = difficulty_points(series, range, left, width, bottom);
    for (Point& p : points) p = canvas.px(p);
    // The band takes the batch alpha like the rest of the panel, so the line fades in with it.
    canvas.batch.polyline(points, 1.3f * canvas.s, 0, colour, colour, 1);
}

void draw_difficulty_graph(const PanelCanvas& canvas, const ContentRect& content, const GameModel& model) {
    const auto range = difficulty_time_range(model);
    // Both checks are needed: a single point gives a range but no line.
    if (!range || !has_difficulty_graph(model)) return;
    const float dx = content.x, dy = content.y, dw = content.width;
    const float bottom = dy + 12 + difficulty_plot_height;

    const auto all = series_of(model);
    for (const Series& s : all) {
        if (!s.points->empty()) difficulty_line(canvas, *s.points, s.colour, dx, dw, bottom, *range);
    }
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Series& s = all[k];
        if (s.points->empty()) continue;
        // The row follows the series' fixed index, so an empty series leaves its row blank and the
        // others keep their places.
        const float y = dy + 12 + 9 + 14 * static_cast<float>(k);
        canvas.line({dx + 8, y}, {dx + 20, y}, 2.5f, s.colour);
        canvas.text_left(FontFace::Exo2SemiBold, s.label, {dx + 24, y}, 11, s.colour);
    }
    canvas.line({dx, bottom}, {dx + dw, bottom}, 0.7f, base_colour);

    const float top = bottom - difficulty_plot_height;
    // About 3.18 units, which makes each stroke of the cross 9 units long.
    const float q = 4.5f * std::numbers::sqrt2_v<float> / 2;
    for (const float x : miss_marks(model.miss_times, *range, dx, dw)) {
        for (float start = top; start < bottom; start += 9) {
            const float end = std::min(start + 5, bottom);
            canvas.line({x, start + 2.5f}, {x, end - 2.5f}, 0.8f, dash_colour);
        }
        const Point c{x, bottom + 7.5f};
        canvas.line({c.x - q, c.y - q}, {c.x + q, c.y + q}, 1.1f, miss_cross_colour);
        canvas.line({c.x - q, c.y + q}, {c.x + q, c.y - q}, 1.1f, miss_cross_colour);
    }
}

} // namespace quillon::results
