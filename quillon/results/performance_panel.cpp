/*
 * Lays out one row per listed part, with label, bar and percentage, beside a column holding the
 * two totals. Parts and totals come from one indexed summary: 0 and 6 are the totals, 1 to 5 the
 * achieved parts and 7 to 11 their maxima in the same order. Counting and drawing use the same
 * filter, so a height computed from the count fits the rows drawn later.
 */
#include "quillon/results/performance_panel.hpp"

#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace quillon::results {

namespace {

constexpr Colour achieved_colour = rgb(0x66FFCC);
constexpr Colour maximum_colour = rgb(0xB3B3B3);
constexpr Colour track_colour = rgb(0xFFFFFF, 0.5f);
constexpr Colour divider_colour = rgb(0x222222);

// The achieved share of a part as a bar fraction; NaN leaves the bar empty.
double filled(double achieved, double maximum) {
    // 0 / 0 is NaN and fails the comparison below, while a positive value over 0 is infinite and
    // is held to a full bar.
    const double f = achieved / maximum;
    if (!(f > 0)) return 0;
    return std::min(f, 1.0);
}

} // namespace

std::vector<LabelledValue> performance_parts(const GameModel& model) {
    const PerformanceSummary pp = model.performance.value_or(PerformanceSummary{});
    return {{"Aim", pp[1], pp[7]},
            {"Speed", pp[2], pp[8]},
            {"Accuracy", pp[3], pp[9]},
            {"Flashlight Bonus", pp[4], pp[10]},
            {"Reading", pp[5], pp[11]}};
}

std::size_t listed_part_count(const GameModel& model) {
    const auto parts = performance_parts(model);
    return nonzero_offset_refs(parts).size();
}

float performance_height(std::size_t listed_parts) {
    // Four rows need 81 units and get the minimum of 96; five need 101.25. The 20.25 is also the
    // row pitch in draw_performance, so the two have to change together.
    return std::max(20.25f * static_cast<float>(listed_parts), 96.0f);
}

std::string percent_text(double achieved, double maximum) {
    const auto v = lumo::saturating_cast<std::int64_t>(std::round(achieved / maximum * 100.0));
    return fmt::format("{}%", std::clamp<std::int64_t>(v, 0, 999));
}

std::string pp_total_text(double total) {
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
    // -3.
    return fmt::format("{}", lumo::saturating_cast<std::int64_t>(std::floor(total + 0.5)));
}

void draw_performance(const PanelCanvas& canvas, const ContentRect& content, const GameModel& model) {
    const float cx = content.x, cy = content.y, cw = content.width;
    const float d = cx + (cw - 280);
    const auto parts = performance_parts(model);
    const auto listed = nonzero_offset_refs(parts);
    const float fy = performance_height(listed.size());

    canvas.rounded_rect({d + 25, cy + fy / 2}, {3, fy}, 1.5f, divider_colour, divider_colour);

    // A narrow column leaves the bars no room: they are left out rather than drawn inside out.
    const float track = cw - 454;
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const LabelledValue& part = *listed[k];
        const float y = cy + 8.125f + 20.25f * static_cast<float>(k);
        canvas.text(FontFace::Exo2SemiBold, part.label, {cx + 55, y}, 13, white);
        if (track > 0) {
            canvas.rounded_rect({cx + 120 + track / 2, y}, {track, 5}, 2.5f, track_colour, track_colour);
            // Half the fill is added to a fixed left edge, so the bar grows rightwards: on a 200
            // unit track, 45 of 60 gives a bar 150 wide, centred 195 from cx.
            const auto fill = static_cast<float>(track * filled(part.value, part.weight));
            canvas.rounded_rect({cx + 120 + fill / 2, y}, {fill, 5}, 2.5f, achieved_colour, achieved_colour);
        }
        canvas.text(FontFace::Exo2SemiBold, percent_text(part.value, part.weight), {d - 22, y}, 13, white);
    }

    const PerformanceSummary pp = model.performance.value_or(PerformanceSummary{});
    struct Total {
        const char* label;
        double value;
        Colour colour;
    };
    const Total totals[2] = {{"Achieved PP", pp[0], achieved_colour}, {"Maximum", pp[6], maximum_colour}};
    for (int k = 0; k < 2; ++k) {
        const float y = cy + 8.125f + 22.25f * static_cast<float>(k);
        canvas.text(FontFace::Exo2SemiBold, totals[k].label, {d + 112, y}, 13, totals[k].colour);
        canvas.text(FontFace::Exo2Bold, pp_total_text(totals[k].value), {d + 240, y}, 13, totals[k].colour);
    }
}

} // namespace quillon::results
