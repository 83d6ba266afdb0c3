#include "quillon/pp/strain_skill.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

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

// 0.9^k, each the one before times 0.9 as the sum's own weights are.
const std::array<double, StrainSkill::kept_peaks + 1>& powers() {
    static const auto table = [] {
        std::array<double, StrainSkill::kept_peaks + 1> out{};
        double w = 1;
        for (double& p : out) {
            p = w;
            w *= 0.9;
        }
        return out;
    }();
    return table;
}

} // namespace

void StrainSkill::process(const DifficultyObjects& objects, const DifficultyObject& current) {
    // The first object makes no strain of its own, so its section starts one boundary later.
    if (current.index == 0) section_end_ = std::ceil(current.start_time / section_length) * section_length;

    while (current.start_time > section_end_) {
        saved_peaks_.push_back(section_peak_);
        saved_sum_ += section_peak_;
        // Sections without strain add nothing and would only cost time.
        if (section_peak_ > 0) {
            const auto at = std::upper_bound(sorted_peaks_.begin(), sorted_peaks_.end(), section_peak_, std::greater<>());
            const auto rank = static_cast<std::size_t>(at - sorted_peaks_.begin());
            sorted_peaks_.insert(at, section_peak_);
            // The sums below the new peak move down one place unchanged; those above take it in
            // when the sum is next asked for. A peak below the kept ones changes none of them.
            // What moves past the last kept place is dropped, and with it its share of the sums
            // above, a share of at most 0.9^kept_peaks.
            if (rank < kept_peaks) {
                below_.insert(below_.begin() + static_cast<std::ptrdiff_t>(rank), 0.0);
                if (below_.size() > kept_peaks + 1) below_.pop_back();
                // Places above the first one read take in nothing: what moved into that one is
                // summed anew.
                std::size_t stale = std::max(rank, summed_terms - 1);
                if (stale_below_) stale = std::max(stale, *stale_below_ + (*stale_below_ >= rank ? 1 : 0));
                stale_below_ = std::min(stale, below_.size() - 2);
            }
        }
        section_peak_ = initial_strain(objects, section_end_, current);
        section_end_ += section_length;
    }

    const double strain = strain_value_at(objects, current);
    section_peak_ = std::max(strain, section_peak_);
    object_strains_.push_back(strain);
}

void StrainSkill::refresh_below() const {
    if (!stale_below_) return;
    // Only the sums from the last one-by-one term on are read.
    const std::size_t first = summed_terms - 1;
    for (std::size_t k = *stale_below_ + 1; k-- > first;) below_[k] = sorted_peaks_[k] + 0.9 * below_[k + 1];
    stale_below_.reset();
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
    // sum, every later one is too and adding them changes nothing: the sum stops there. Once
    // raised, `negligible` stays raised; it is raised as well once the scaled peaks are all
    // placed and `summed_terms` terms are in, the rest then coming from the kept sums.
    double difficulty = 0;
    double weight = 1;
    bool negligible = false;
    std::size_t terms = 0;
    auto add = [&](double peak) {
        const double term = peak * weight;
        if (negligible || term < difficulty * 0x1p-54) {
            negligible = true;
            return;
        }
        difficulty += term;
        weight *= 0.9;
        ++terms;
    };
    // The peaks from position i of the merged list on (the running one among them), weighted
    // from the current weight down. below_ holds the saved ones' sums; the running peak at
    // `running_at` takes its place among them: below it, each saved peak weighs 0.9 more.
    const auto& pw = powers();
    auto add_rest = [&](std::size_t i) {
        if (i >= total) return;
        refresh_below();
        const std::size_t kept = below_.size() - 1;
        auto below = [&](std::size_t k) { return k < kept ? below_[k] : 0.0; };
        double rest = 0;
        if (!has_running || i > running_at) {
            rest = below(has_running ? i - 1 : i);
        } else if (running_at - i < kept_peaks) {
            const double under = below(running_at);
            rest = below(i) + pw[running_at - i] * (section_peak_ + 0.9 * under - under);
        } else {
            rest = below(i);
        }
        difficulty += weight * rest;
    };
    auto enough = [&] { return terms >= summed_terms; };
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

    // The scaled peaks are all placed; the rest follows in order, one by one for the first
    // terms, then all at once.
    while (i < total && !negligible && !enough()) add(at(i++));
    if (!negligible) add_rest(i);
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
