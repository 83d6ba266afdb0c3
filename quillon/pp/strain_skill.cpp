#include "quillon/pp/strain_skill.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace quillon::pp {

void StrainSkill::process(const DifficultyObjects& objects, const DifficultyObject& current) {
    // The first object makes no strain of its own, so its section starts one boundary later.
    if (current.index == 0) section_end_ = std::ceil(current.start_time / section_length) * section_length;

    while (current.start_time > section_end_) {
        saved_peaks_.push_back(section_peak_);
        // Sections without strain add nothing and would only cost time.
        if (section_peak_ > 0)
            sorted_peaks_.insert(std::upper_bound(sorted_peaks_.begin(), sorted_peaks_.end(), section_peak_, std::greater<>()),
                                 section_peak_);
        section_peak_ = initial_strain(objects, section_end_, current);
        section_end_ += section_length;
    }

    const double strain = strain_value_at(objects, current);
    section_peak_ = std::max(strain, section_peak_);
    object_strains_.push_back(strain);
}

std::vector<double> StrainSkill::peaks() const {
    std::vector<double> out = saved_peaks_;
    out.push_back(section_peak_);
    return out;
}

double StrainSkill::weighted_difficulty(int reduced_count, double reduced_baseline) const {
    // The peaks in descending order are the saved ones with the running section's peak merged
    // in. The highest few are scaled down and merged back into the rest; the sum is taken over
    // that merge as it goes, without building the list.
    const double running = section_peak_ > 0 ? section_peak_ : -1.0;  // -1: not a peak
    std::size_t next_saved = 0;
    bool running_taken = running < 0;
    auto take = [&]() {
        if (!running_taken && (next_saved == sorted_peaks_.size() || running > sorted_peaks_[next_saved])) {
            running_taken = true;
            return running;
        }
        return sorted_peaks_[next_saved++];
    };
    const std::size_t total = sorted_peaks_.size() + (running_taken ? 0 : 1);

    std::array<double, max_reduced_count> head{};
    const std::size_t reduced = std::min({total, static_cast<std::size_t>(std::max(reduced_count, 0)), head.size()});
    for (std::size_t i = 0; i < reduced; ++i) {
        // The fraction is taken in single precision, as the reference model does.
        const float fraction = std::clamp(static_cast<float>(i) / static_cast<float>(reduced_count), 0.0f, 1.0f);
        const double scale = std::log10(1.0 + (10.0 - 1.0) * static_cast<double>(fraction));
        head[i] = take() * (reduced_baseline + (1.0 - reduced_baseline) * scale);
    }
    std::sort(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(reduced), std::greater<>());

    double difficulty = 0;
    double weight = 1;
    std::size_t next_head = 0;
    for (std::size_t i = reduced; i < total; ++i) {
        // Peek the next of the rest without taking it.
        const bool from_running = !running_taken && (next_saved == sorted_peaks_.size() || running > sorted_peaks_[next_saved]);
        const double rest = from_running ? running : sorted_peaks_[next_saved];
        while (next_head < reduced && head[next_head] >= rest) {
            difficulty += head[next_head++] * weight;
            weight *= 0.9;
        }
        difficulty += take() * weight;
        weight *= 0.9;
    }
    for (; next_head < reduced; ++next_head) {
        difficulty += head[next_head] * weight;
        weight *= 0.9;
    }
    return difficulty;
}

double count_top_weighted_strains(const std::vector<double>& object_strains, double difficulty) {
    if (object_strains.empty()) return 0.0;
    // The top strain if every strain were the same.
    const double consistent_top = difficulty / 10;
    if (consistent_top == 0) return static_cast<double>(object_strains.size());
    double sum = 0;
    for (double s : object_strains) sum += 1.1 / (1 + std::exp(-10 * (s / consistent_top - 0.88)));
    return sum;
}

void RelevantCount::add(double value) {
    values_.push_back(value);
    auto term = [this](double v) { return 1.0 / (1.0 + std::exp(-(v / top_ * 12.0 - 6.0))); };
    if (value > top_) {
        top_ = value;
        sum_ = 0;
        for (double v : values_) sum_ += term(v);
    } else if (top_ > 0) {
        sum_ += term(value);
    }
}

} // namespace quillon::pp
