#pragma once
// A skill's strain over time: one value per object, and the peak of every 400 ms section, the
// peaks being what difficulty is summed from.

#include "quillon/pp/difficulty_object.hpp"

#include <cmath>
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

    // The weighted sum of the peaks, highest first (each 0.9 of the one before), with the
    // highest `reduced_count` peaks scaled down towards `reduced_baseline` so that a single
    // spike counts less. Linear in the number of peaks: the saved ones are kept sorted.
    // `reduced_count` is at most `max_reduced_count`; a larger one counts as that.
    [[nodiscard]] double weighted_difficulty(int reduced_count, double reduced_baseline) const;
    static constexpr std::size_t max_reduced_count = 16;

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
