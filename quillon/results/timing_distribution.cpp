/*
 * Sorts hit offsets into a histogram, derives the average error and unstable rate, and draws both
 * in the panel. timing_histogram picks a bin width that fits the largest offset, and the drawing
 * scales each stack by the resulting peak and labels the axis from the same width. The column
 * order is shared by column_of, the inner bin arrays and the colour table, so the three change
 * together. The two texts are computed from the records directly and do not depend on the bins.
 */
#include "quillon/results/timing_distribution.hpp"

#include "platform/sys/num.hpp"
#include "pellory/hit_result.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace quillon::results {

namespace {

constexpr Colour empty_dot = rgb(0x808080, 0.5f);
// Perfect, Great, Good, Ok, Meh.
constexpr std::array<Colour, 5> column_colours{rgb(0x99EEFF), rgb(0x66CCFF), rgb(0xB3D944), rgb(0x88B300),
                                               rgb(0xFFCC22)};

// The column of a timed result, or -1 for any other.
int column_of(std::uint8_t result) {
    using pellory::HitResult;
    switch (static_cast<HitResult>(result)) {
    case HitResult::Perfect: return 0;
    case HitResult::Great: return 1;
    case HitResult::Good: return 2;
    case HitResult::Ok: return 3;
    case HitResult::Meh: return 4;
    default: return -1;
    }
}

} // namespace

// No range check: bin has to lie between 0 and histogram_bins - 1.
std::uint32_t TimingHistogram::total(int bin) const {
    std::uint32_t n = 0;
    for (std::uint32_t c : bins[bin]) n += c;
    return n;
}

// Runs over the records twice, because the width has to be known before any offset can be binned.
// A largest offset of 73 gives ceil(1.46) = 2 ms per bin, and an offset of -73 then rounds to -37
// and lands in bin 13.
TimingHistogram timing_histogram(std::span<const JudgementRecord> timed) {
    TimingHistogram h;
    double largest = 0;
    for (const JudgementRecord& r : timed) {
        // The argument order matters: with largest first, std::max keeps it when the offset is
        // NaN.
        if (column_of(r.result) >= 0) largest = std::max(largest, std::fabs(r.offset));
    }
    // The floor of 1 keeps the division below valid when there are no counted records or all
    // offsets are 0.
    h.bin_width = std::max<std::int64_t>(lumo::saturating_cast<std::int64_t>(std::ceil(largest / 50.0)), 1);
    const auto bw = static_cast<double>(h.bin_width);
    for (const JudgementRecord& r : timed) {
        const int column = column_of(r.result);
        if (column < 0) continue;
        // A NaN offset saturates to bin 0.
        const auto i = lumo::saturating_cast<std::int64_t>(50.0 + std::round(r.offset / bw));
        // An infinite offset saturates beyond either end and is dropped here, before it could
        // index the array.
        if (i < 0 || i >= histogram_bins) continue;
        ++h.bins[i][column];
    }
    for (int i = 0; i < histogram_bins; ++i) h.peak = std::max(h.peak, h.total(i));
    return h;
}

// Labels stand for steps of ten bins: width 2 and k = 3 give 60. Multiplying as doubles lets a
// huge width saturate instead of overflowing.
std::int64_t tick_label_value(std::int64_t bin_width, int k) {
    return lumo::saturating_cast<std::int64_t>(std::round(static_cast<double>(k) * static_cast<double>(bin_width) * 10.0));
}

// The unstable rate is ten times the standard deviation, divided by n and not n - 1, over the
// clock rate. Offsets -5 and 5 give "0.00 ms late" and "50.00", or "33.33" at rate 1.5. Every
// record passed in counts, whatever its result.
HitErrorTexts hit_error_texts(std::span<const JudgementRecord> timed, double clock_rate) {
    if (timed.empty()) return {"(not available)", "(not available)"};
    const auto n = static_cast<double>(timed.size());
    double sum = 0;
    for (const JudgementRecord& r : timed) sum += r.offset;
    const double mean = sum / n;
    double spread = 0;
    for (const JudgementRecord& r : timed) spread += (r.offset - mean) * (r.offset - mean);
    spread /= n;
    return {fmt::format("{:.2f} ms {}", std::fabs(mean), mean < 0 ? "early" : "late"),
            fmt::format("{:.2f}", std::sqrt(spread) * 10.0 / clock_rate)};
}

void draw_timing_distribution(const PanelCanvas& canvas, const ContentRect& content,
                              std::span<const JudgementRecord> timed, double clock_rate) {
    const float gx = content.x, gy = content.y, gw = content.width, tk = content.height;
    const TimingHistogram h = timing_histogram(timed);

    const float left = gx + 5, gwp = gw - 10, p = gwp / histogram_bins;
    const float height = tk - 60.5f, baseline = gy + height;
    const float bar_w = std::max(0.72f * p, 1.5f), bar_r = std::max(0.36f * p, 0.75f), dot_r = std::max(0.28f * p, 1.2f);
    const auto peak = static_cast<float>(h.peak);
    for (int i = 0; i < histogram_bins; ++i) {
        const float x = left + p * (static_cast<float>(i) + 0.5f);
        // Empty bins leave the loop here, so the division by peak below is reached only when peak
        // is at least 1.
        if (h.total(i) == 0) {
            canvas.disc({x, baseline - 0.01f * height}, dot_r, empty_dot);
            continue;
        }
        float below = 0;
        for (int column = 0; column < 5; ++column) {
            const std::uint32_t n = h.bins[i][column];
            if (n == 0) continue;
            const float part = static_cast<float>(n) / peak * height;
            const Colour colour = column == 0 && i == histogram_bins / 2 ? white : column_colours[column];
            // A thin part is drawn at least 1.5 high, but the stack grows by its true height, so
            // the parts above it keep their proportional places.
            canvas.rounded_rect({x, baseline - below - part / 2}, {bar_w, std::max(part, 1.5f)}, bar_r, colour, colour);
            below += part;
        }
    }

    // Tick labels, fading outwards, each kept inside the plot; one wider than the plot is centred.
    const float label_y = baseline + 6.5f, mid = left + gwp / 2;
    canvas.text(FontFace::Exo2SemiBold, "0", {mid, label_y}, 13, white);
    for (int k = 1; k <= 5; ++k) {
        const std::int64_t v = tick_label_value(h.bin_width, k);
        // Opacity falls from 0.84 at k = 1 to 0.2 at k = 5.
        const Colour colour{1, 1, 1, std::max(1.0f - 0.8f * static_cast<float>(k) / 5.0f, 0.0f)};
        const float offset = static_cast<float>(k) / 5.0f * gwp / 2;
        for (const int sign : {-1, 1}) {
            const std::string text = fmt::format("{}{}", sign < 0 ? '-' : '+', v);
            const float half = canvas.text_width(FontFace::Exo2SemiBold, text, 13) / 2;
            const float lo = left + half, hi = left + gwp - half;
            // std::clamp is undefined when its lower bound exceeds the upper, so that case has to
            // be caught first.
            const float x = lo > hi ? mid : std::clamp(mid + static_cast<float>(sign) * offset, lo, hi);
            canvas.text(FontFace::Exo2SemiBold, text, {x, label_y}, 13, colour);
        }
    }

    const HitErrorTexts texts = hit_error_texts(timed, clock_rate);
    const float y0 = gy + tk - 47.5f + 15 + 8.125f;
    canvas.text_left(FontFace::Exo2SemiBold, "Average Hit Error", {gx, y0}, 13, white);
    canvas.text_right(FontFace::Exo2Bold, texts.average, {gx + gw, y0}, 13, white);
    canvas.text_left(FontFace::Exo2SemiBold, "Unstable Rate", {gx, y0 + 16.25f}, 13, white);
    canvas.text_right(FontFace::Exo2Bold, texts.unstable_rate, {gx + gw, y0 + 16.25f}, 13, white);
}

} // namespace quillon::results
