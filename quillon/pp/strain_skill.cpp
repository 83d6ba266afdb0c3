#include "quillon/pp/strain_skill.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillon::pp {

void StrainSkill::process(const DifficultyObjects& objects, const DifficultyObject& current) {
    // The first object makes no strain of its own, so its section starts one boundary later.
    if (current.index == 0) section_end_ = std::ceil(current.start_time / section_length) * section_length;

    while (current.start_time > section_end_) {
        saved_peaks_.push_back(section_peak_);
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

double weighted_difficulty(std::vector<double> peaks, int reduced_count, double reduced_baseline) {
    // Empty sections would only cost sorting time; they add nothing.
    std::erase_if(peaks, [](double p) { return !(p > 0); });
    std::sort(peaks.begin(), peaks.end(), std::greater<>());

    const std::size_t reduced = std::min(peaks.size(), static_cast<std::size_t>(reduced_count));
    for (std::size_t i = 0; i < reduced; ++i) {
        // The fraction is taken in single precision, as the reference model does.
        const float fraction = std::clamp(static_cast<float>(i) / static_cast<float>(reduced_count), 0.0f, 1.0f);
        const double scale = std::log10(1.0 + (10.0 - 1.0) * static_cast<double>(fraction));
        peaks[i] *= reduced_baseline + (1.0 - reduced_baseline) * scale;
    }
    std::sort(peaks.begin(), peaks.end(), std::greater<>());

    double difficulty = 0;
    double weight = 1;
    for (double p : peaks) {
        difficulty += p * weight;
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

double count_relevant(const std::vector<double>& strains) {
    if (strains.empty()) return 0;
    const double top = *std::max_element(strains.begin(), strains.end());
    if (top == 0) return 0;
    double sum = 0;
    for (double s : strains) sum += 1.0 / (1.0 + std::exp(-(s / top * 12.0 - 6.0)));
    return sum;
}

} // namespace quillon::pp
