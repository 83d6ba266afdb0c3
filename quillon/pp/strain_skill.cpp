#include "quillon/pp/strain_skill.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace quillon::pp {
namespace {

// The scale of the i-th highest peak among `reduced_count`, from 0 for the highest towards 1.
const std::array<double, StrainSkill::max_reduced_count>& reduction_scales(int reduced_count) {
    using Table = std::array<double, StrainSkill::max_reduced_count>;
    static const std::array<Table, StrainSkill::max_reduced_count + 1> tables = [] {
        std::array<Table, StrainSkill::max_reduced_count + 1> out{};
        for (std::size_t count = 1; count < out.size(); ++count) {
            for (std::size_t i = 0; i < count; ++i) {
                // The fraction is taken in single precision, as the reference model does.
                const float fraction = std::clamp(static_cast<float>(i) / static_cast<float>(count), 0.0f, 1.0f);
                out[count][i] = std::log10(1.0 + (10.0 - 1.0) * static_cast<double>(fraction));
            }
        }
        return out;
    }();
    return tables[static_cast<std::size_t>(std::clamp<int>(reduced_count, 0, StrainSkill::max_reduced_count))];
}

} // namespace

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
    // The peaks in descending order are the saved ones with the running section's peak merged in
    // at `running_at`. The highest few are scaled down and merged back into the rest; the sum is
    // taken over that merge as it goes, without building the list.
    const std::vector<double>& saved = sorted_peaks_;
    const bool has_running = section_peak_ > 0;
    const std::size_t running_at =
        has_running ? static_cast<std::size_t>(std::upper_bound(saved.begin(), saved.end(), section_peak_, std::greater<>()) -
                                               saved.begin())
                    : saved.size();
    const std::size_t total = saved.size() + (has_running ? 1 : 0);
    auto at = [&](std::size_t i) {
        if (!has_running || i < running_at) return saved[i];
        return i == running_at ? section_peak_ : saved[i - 1];
    };

    std::array<double, max_reduced_count> head{};
    const std::size_t reduced = std::min({total, static_cast<std::size_t>(std::max(reduced_count, 0)), head.size()});
    const auto& scales = reduction_scales(reduced_count);
    for (std::size_t i = 0; i < reduced; ++i) head[i] = at(i) * (reduced_baseline + (1.0 - reduced_baseline) * scales[i]);
    std::sort(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(reduced), std::greater<>());

    // Terms come in descending order, so once one is below half a unit in the last place of the
    // sum, every later one is too and adding them changes nothing: the sum stops there and long
    // maps cost no more. Once raised, `negligible` stays raised.
    double difficulty = 0;
    double weight = 1;
    bool negligible = false;
    auto add = [&](double peak) {
        const double term = peak * weight;
        if (negligible || term < difficulty * 0x1p-54) {
            negligible = true;
            return;
        }
        difficulty += term;
        weight *= 0.9;
    };
    std::size_t i = reduced;
    std::size_t h = 0;
    while (h < reduced && i < total && !negligible) {
        const double rest = at(i);
        if (head[h] >= rest) {
            add(head[h++]);
        } else {
            add(rest);
            ++i;
        }
    }
    while (h < reduced && !negligible) add(head[h++]);

    // The scaled peaks are all placed; the rest follows in order: the saved peaks above the
    // running one, the running one, the saved peaks below it.
    auto add_saved = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && !negligible; ++k) add(saved[k]);
    };
    if (i < total && !negligible) {
        if (!has_running) {
            add_saved(i, saved.size());
        } else if (i <= running_at) {
            add_saved(i, running_at);
            add(section_peak_);
            add_saved(running_at, saved.size());
        } else {
            add_saved(i - 1, saved.size());
        }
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
