#pragma once
// The "Timing Distribution" panel of the results: a histogram of the hit offsets in 101 bins
// stacked by judgement, its tick labels, and the average hit error and unstable rate below it.

#include "quillon/game/game_model.hpp"
#include "quillon/results/panel_box.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quillon::results {

inline constexpr int histogram_bins = 101;

// Columns: Perfect, Great, Good, Ok, Meh.
struct TimingHistogram {
    std::int64_t bin_width = 1;  // ms, whole
    std::array<std::array<std::uint32_t, 5>, histogram_bins> bins{};
    std::uint32_t peak = 0;  // the largest bin total

    [[nodiscard]] std::uint32_t total(int bin) const;
};

// Of the timed records (Meh to Perfect); any other result is left out.
TimingHistogram timing_histogram(std::span<const JudgementRecord> timed);

// The tick label values ±v for k = 1..5, in ms.
std::int64_t tick_label_value(std::int64_t bin_width, int k);

struct HitErrorTexts {
    std::string average;        // "3.25 ms early"
    std::string unstable_rate;  // "{:.2}" of the rate at the play's clock rate
};
HitErrorTexts hit_error_texts(std::span<const JudgementRecord> timed, double clock_rate);

// Content of the timing panel, whose content height is `tk`.
void draw_timing_distribution(const PanelCanvas& canvas, const ContentRect& content,
                              std::span<const JudgementRecord> timed, double clock_rate);

} // namespace quillon::results
