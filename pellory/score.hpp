#pragma once
// Standardised scoring: a combo portion and an accuracy portion of 500,000 points each, measured
// against a perfect play of the same map, plus bonus, times the mods' multiplier; and the classic
// score derived from it for display.

#include "pellory/hit_result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellory {

struct Cursor {
    float x = 256.0f;
    float y = 192.0f;

    friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct ResultEntry {
    double offset = 0.0;      // ms, capped
    double clock_rate = 1.0;
    double time = 0.0;        // the instant of the judgement
    HitResult result = HitResult::None;
    bool timed = false;
};

struct JudgeEvent {
    std::optional<double> unstable_rate;
    std::string label;
    double time = 0.0;
    std::uint64_t object = 0;
    std::int64_t standardised = 0;
    std::int64_t classic = 0;
    double accuracy = 1.0;
    double offset = 0.0;      // as the caller passed it, not capped
    Cursor cursor;
    std::uint32_t combo = 0;
    HitResult result = HitResult::None;
};

class ScoreState {
public:
    explicit ScoreState(double score_multiplier = 1.0) : score_multiplier(score_multiplier) {}

    void apply(HitResult best, HitResult result, double time, double capped_offset, bool timed, double clock_rate);
    // Takes the state reached so far as the perfect play's, then starts over; returns the
    // highest combo of that play.
    std::uint32_t finish_maxima();

    double accuracy() const { return accuracy_max > 0.0 ? accuracy_score / accuracy_max : 1.0; }
    std::int64_t standardised() const;
    std::int64_t classic_score() const;
    // Ten times the standard deviation of the timed hits' offsets; none while there are none.
    std::optional<double> unstable_rate() const;

    std::uint32_t count_of(HitResult result) const;

    std::vector<std::pair<HitResult, std::uint32_t>> max_counts;
    std::vector<std::pair<HitResult, std::uint32_t>> counts;  // in order of first appearance
    std::vector<ResultEntry> results;
    double max_accuracy_score = 0.0;
    double max_combo_score = 0.0;
    std::int64_t max_basic_count = 0;
    std::int64_t max_standardised = 0;
    double accuracy_score = 0.0;
    double accuracy_max = 0.0;
    std::int64_t basic_count = 0;
    double combo_score = 0.0;
    double bonus = 0.0;
    double score_multiplier = 1.0;
    std::uint32_t max_possible_combo = 0;
    std::uint32_t combo = 0;
    std::uint32_t max_combo = 0;

private:
    void reset_progress();

    // Running mean and sum of squares of the timed hits' offsets, in record order.
    std::uint64_t timed_hits_ = 0;
    double offset_mean_ = 0.0;
    double offset_m2_ = 0.0;
};

} // namespace pellory
