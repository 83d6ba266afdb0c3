#pragma once
// A skill's strain over time: one value per object, and the peak of every 400 ms section, the
// peaks being what difficulty is summed from.

#include "quillon/pp/difficulty_object.hpp"

#include <cmath>
#include <optional>
#include <vector>

namespace quillon::pp {

class StrainSkill {
public:
    virtual ~StrainSkill() = default;

    // Objects must be handed over in order, each once.
    void process(const DifficultyObjects& objects, const DifficultyObject& current);

    // The saved section peaks followed by the peak of the section in progress.
    [[nodiscard]] std::vector<double> peaks() const;
    [[nodiscard]] const std::vector<double>& object_strains() const { return object_strains_; }

    // The sum of every peak, in order, the running section's last.
    [[nodiscard]] double peak_sum() const { return saved_sum_ + section_peak_; }

    // The weighted sum of the peaks, highest first (each 0.9 of the one before), with the
    // highest `reduced_count` peaks scaled down towards `reduced_baseline` so that a single
    // spike counts less. Its cost does not grow with the map: the first `summed_terms` terms
    // are added one by one, the rest comes from the sums kept below each saved peak.
    // `reduced_count` is at most `max_reduced_count`; a larger one counts as that.
    [[nodiscard]] double weighted_difficulty(int reduced_count, double reduced_baseline) const;
    static constexpr std::size_t max_reduced_count = 16;
    // Past this many terms the rest weighs under 0.9^48, half a percent of the first term.
    static constexpr std::size_t summed_terms = 48;
    // The kept sums cover this many of the highest saved peaks: a term further down weighs
    // under 0.9^(512 - 48 - 17), 1e-20 of the first, and adds nothing a double can hold.
    static constexpr std::size_t kept_peaks = 512;

protected:
    static constexpr double section_length = 400;

    virtual double strain_value_at(const DifficultyObjects& objects, const DifficultyObject& current) = 0;
    // The strain left at `time` (a section boundary) from the objects so far.
    virtual double initial_strain(const DifficultyObjects& objects, double time, const DifficultyObject& current) = 0;

private:
    double section_peak_ = 0;
    double section_end_ = 0;
    std::vector<double> saved_peaks_;
    std::vector<double> sorted_peaks_;  // the saved peaks above 0, highest first
    // Brings below_ up to date from its highest stale place.
    void refresh_below() const;

    // below_[k]: the sum of sorted peaks k, k + 1, … weighted 1, 0.9, …, for the highest
    // kept_peaks places (only those from summed_terms - 1 on are kept up); one more entry
    // than the peaks it covers, 0 while fewer are saved. Peaks saved since the last sum leave
    // the places up to stale_below_ to be summed again.
    mutable std::vector<double> below_{0.0};
    mutable std::optional<std::size_t> stale_below_;
    double saved_sum_ = 0;
    std::vector<double> object_strains_;
};

// What is left of a strain after `ms` milliseconds when each second keeps `base` of it.
inline double strain_decay(double base, double ms) { return std::pow(base, ms / 1000); }

// How many objects carry strain close to the top strain: the count of hard parts of a map.
double count_top_weighted_strains(const std::vector<double>& object_strains, double difficulty);

// A soft count of the values near the highest one, kept up as values arrive: the sum is only
// taken again when the highest value changes, in the same order as a sum over all of them.
class RelevantCount {
public:
    void add(double value);
    [[nodiscard]] double count() const { return top_ > 0 ? sum_ : 0.0; }

private:
    std::vector<double> values_;
    double top_ = 0;
    double sum_ = 0;
};

} // namespace quillon::pp
