/*
 * Turns accuracy and judgement counts into a grade, then gives the ring fill, letters and colours
 * that go with it. grade_of comes first, because shown_accuracy depends on both the grade and its
 * held_back flag.
 */
#include "quillon/results/grade.hpp"

#include "pellory/hit_result.hpp"
#include "quillon/results/panel_draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillon::results {

std::uint32_t count_of(const ResultCounts& counts, std::uint8_t result) {
    const auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == result; });
    return it == counts.end() ? 0 : it->second;
}

GradeResult grade_of(double accuracy, const ResultCounts& statistics, bool hidden) {
    const bool missed = count_of(statistics, pellory::to_byte(pellory::HitResult::Miss)) > 0;
    Grade g = Grade::D;
    // A NaN accuracy fails every comparison and stays at D. With one miss, 0.96 becomes an A that
    // is marked held back, while 0.92 is an ordinary A.
    if (accuracy == 1.0) g = missed ? Grade::A : Grade::SS;
    else if (accuracy >= 0.95) g = missed ? Grade::A : Grade::S;
    else if (accuracy >= 0.9) g = Grade::A;
    else if (accuracy >= 0.8) g = Grade::B;
    else if (accuracy >= 0.7) g = Grade::C;
    if (hidden && g == Grade::SS) g = Grade::SilverSS;
    if (hidden && g == Grade::S) g = Grade::SilverS;
    return {g, g == Grade::A && accuracy >= 0.95};
}

double shown_accuracy(double accuracy, GradeResult grade) {
    // This is 0.95 less one gap and the final 0.001, the same place an accuracy just under 0.95
    // reaches below.
    if (grade.held_back) return 0.9462222;
    // A NaN accuracy (a D) shows an empty ring rather than a fill of NaN corners.
    if (std::isnan(accuracy)) return 0.0;
    constexpr double gap = 1.0 / 360.0;
    double v = accuracy;
    for (const double threshold : {0.95, 0.9, 0.8, 0.7}) {
        // The thresholds lie much further apart than two gaps, so at most one can match. For
        // example, 0.901 moves to about 0.9028 and ends at about 0.9018.
        if (std::abs(threshold - accuracy) < gap) {
            v = accuracy < threshold ? threshold - gap : threshold + gap;
            break;
        }
    }
    if (grade.grade == Grade::SS || grade.grade == Grade::SilverSS) v = 1.0;
    else v = std::min(v, 0.9872222222222222);
    // A full ring stays full, and values under 0.001 are left alone so that the step can't make
    // them negative.
    return v >= 0.001 && v < 1.0 ? v - 0.001 : v;
}

std::string_view grade_letters(Grade grade) {
    // The tables here and below are indexed by the enum's numbers, so their order must match
    // Grade. The mask keeps the index within the eight entries.
    static constexpr std::array<std::string_view, 8> letters{"D", "C", "B", "A", "S", "S", "SS", "SS"};
    return letters[static_cast<std::size_t>(grade) & 7];
}

Colour grade_colour(Grade grade) {
    static constexpr std::array<std::uint32_t, 8> colours{0xFF5A5A, 0xFF8E5D, 0xE3B130, 0x88DA20,
                                                          0x02B5C3, 0x02B5C3, 0xDE31AE, 0xDE31AE};
    return rgb(colours[static_cast<std::size_t>(grade) & 7]);
}

Colour badge_letter_colour(Grade grade) {
    static constexpr std::array<std::uint32_t, 8> colours{0x512525, 0x473625, 0x553A2B, 0x275227,
                                                          0xFFD054, 0xFFD054, 0xFFD054, 0xFFD054};
    return rgb(colours[static_cast<std::size_t>(grade) & 7]);
}

} // namespace quillon::results
