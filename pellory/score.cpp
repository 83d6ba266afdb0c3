/*
 * Turns a stream of judgements into running totals and derives the standardised score, the classic
 * score and the spread of hit timing from them. A perfect play goes through apply() first, and
 * finish_maxima() keeps its totals as the reference, then clears the progress so that the real
 * play can run through the same apply() from zero. Until a reference exists, the progress ratios
 * count as 1.
 */
#include "pellory/score.hpp"

#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>

namespace pellory {

void ScoreState::apply(HitResult best, HitResult result, double time, double capped_offset, bool timed,
                       double clock_rate) {
    // The combo moves before the points are added, so a hit that brings it to 4 is weighted by
    // sqrt(4) = 2.
    if (increases_combo(result)) {
        ++combo;
    } else if (breaks_combo(result)) {
        combo = 0;
    }
    max_combo = std::max(max_combo, combo);

    if (is_basic(best)) {
        accuracy_max += base_value(best);
        ++basic_count;
    }
    if (result == HitResult::SmallBonus) {
        bonus += 10.0;
    } else if (result == HitResult::LargeBonus) {
        bonus += 50.0;
    } else if (is_basic(result)) {
        accuracy_score += base_value(result);
        // Uses the value of the best result, so a weaker hit costs accuracy but no combo points.
        combo_score += std::sqrt(static_cast<double>(combo)) * base_value(best);
    }

    auto entry = std::find_if(counts.begin(), counts.end(), [result](const auto& c) { return c.first == result; });
    if (entry == counts.end()) {
        counts.emplace_back(result, 1);
    } else {
        ++entry->second;
    }
    results.push_back({capped_offset, clock_rate, time, result, timed});

    if (timed && result != HitResult::None && result != HitResult::Miss && result != HitResult::LargeTickMiss &&
        result != HitResult::SmallTickMiss && result != HitResult::IgnoreMiss) {
        ++timed_hits_;
        // The deviation is taken before the mean moves and multiplied by the one after it, which
        // keeps the sum of squares exact without a second pass. Offsets 4 and 8 give mean 6 and
        // sum 2 * 4 = 8, so an unstable rate of sqrt(8 / 2) * 10 = 20.
        const double d = capped_offset - offset_mean_;
        offset_mean_ += d / static_cast<double>(timed_hits_);
        offset_m2_ += (capped_offset - offset_mean_) * d;
    }
}

std::uint32_t ScoreState::finish_maxima() {
    max_accuracy_score = accuracy_score;
    max_combo_score = combo_score;
    max_basic_count = basic_count;
    max_counts = counts;
    max_standardised = standardised();
    max_possible_combo = max_combo;
    reset_progress();
    return max_possible_combo;
}

void ScoreState::reset_progress() {
    combo = max_combo = 0;
    counts.clear();
    results.clear();
    accuracy_score = accuracy_max = combo_score = bonus = 0.0;
    basic_count = 0;
    timed_hits_ = 0;
    offset_mean_ = offset_m2_ = 0.0;
}

std::int64_t ScoreState::standardised() const {
    const double acc = accuracy();
    const double combo_progress = max_combo_score > 0.0 ? combo_score / max_combo_score : 1.0;
    const double basic_progress =
        max_basic_count > 0 ? static_cast<double>(basic_count) / static_cast<double>(max_basic_count) : 1.0;
    // Accuracy 0.9 with full progress and no bonus gives 295245 + 450000 = 745245 before the
    // multiplier.
    const double acc5 = ((acc * acc) * (acc * acc)) * acc;
    const double raw = (acc5 * 500000.0 * basic_progress) + (acc * 500000.0 * combo_progress) + bonus;
    const auto s = lumo::saturating_cast<std::int64_t>(lumo::round_half_even(raw));
    return lumo::saturating_cast<std::int64_t>(lumo::round_half_even(static_cast<double>(s) * score_multiplier));
}

std::uint32_t ScoreState::count_of(HitResult result) const {
    auto entry = std::find_if(counts.begin(), counts.end(), [result](const auto& c) { return c.first == result; });
    return entry == counts.end() ? 0 : entry->second;
}

std::int64_t ScoreState::classic_score() const {
    double n = 0.0;
    for (HitResult r : {HitResult::Miss, HitResult::Meh, HitResult::Ok, HitResult::Good, HitResult::Great,
                        HitResult::Perfect}) {
        n += count_of(r);
    }
    // With 100 counted results the base is 425700, reached at a standardised score of one million.
    const double base = n * n * 32.57 + 100000.0;
    return lumo::saturating_cast<std::int64_t>(
        lumo::round_half_even(base * static_cast<double>(standardised()) / 1000000.0));
}

std::optional<double> ScoreState::unstable_rate() const {
    if (timed_hits_ == 0) return std::nullopt;
    return std::sqrt(offset_m2_ / static_cast<double>(timed_hits_)) * 10.0;
}

} // namespace pellory
