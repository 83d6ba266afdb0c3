#include "quillon/pp/strain_skill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace quillon::pp {
namespace {

// Strains handed in from a list; nothing carries over a section boundary.
class ListSkill final : public StrainSkill {
public:
    explicit ListSkill(std::vector<double> strains) : strains_(std::move(strains)) {}

private:
    double strain_value_at(const DifficultyObjects&, const DifficultyObject& current) override {
        return strains_[current.index];
    }
    double initial_strain(const DifficultyObjects&, double, const DifficultyObject&) override { return 0; }
    std::vector<double> strains_;
};

// The sum as the reference model takes it: sort, scale the top, sort again, weight.
double reference_sum(std::vector<double> peaks, int reduced_count) {
    std::erase_if(peaks, [](double p) { return !(p > 0); });
    std::sort(peaks.begin(), peaks.end(), std::greater<>());
    for (int i = 0; i < std::min(static_cast<int>(peaks.size()), reduced_count); ++i) {
        const double scale = std::log10(1 + 9 * static_cast<double>(std::clamp(static_cast<float>(i) / reduced_count, 0.0f, 1.0f)));
        peaks[static_cast<std::size_t>(i)] *= 0.75 + 0.25 * scale;
    }
    std::sort(peaks.begin(), peaks.end(), std::greater<>());
    double sum = 0, weight = 1;
    for (double p : peaks) {
        sum += p * weight;
        weight *= 0.9;
    }
    return sum;
}

TEST(PpStrainSkill, WeightedSumMatchesTheSortedSumAtEveryStep) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> strain(0, 100);
    std::uniform_int_distribution<int> gap(50, 900);
    DifficultyInput input;
    std::vector<double> strains;
    double t = 0;
    for (int i = 0; i < 700; ++i) {
        ObjectInput o;
        o.start_time = o.end_time = t;
        input.objects.push_back(o);
        t += gap(random);
        // Some sections without strain, and runs of equal strains.
        strains.push_back(i % 11 == 0 ? 0.0 : i % 7 == 0 ? 50.0 : strain(random));
    }
    const DifficultyObjects objects(input);
    for (int reduced : {5, 10}) {
        ListSkill skill(strains);
        for (const auto& o : objects.list()) {
            skill.process(objects, o);
            const double expected = reference_sum(skill.peaks(), reduced);
            // Past its first terms the skill adds the sum it keeps below them at once, where the
            // reference adds term by term: a few units in the last place apart (7 at most here).
            ASSERT_NEAR(skill.weighted_difficulty(reduced, 0.75), expected, expected * 4e-15) << o.index;
        }
    }
}

TEST(PpStrainSkill, RelevantCountEqualsTheSumOverAllValues) {
    const std::vector<double> values = {0, 0, 3, 1, 7, 7, 2, 9, 0.5, 4};
    RelevantCount count;
    for (std::size_t n = 0; n < values.size(); ++n) {
        count.add(values[n]);
        const double top = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n) + 1);
        double sum = 0;
        if (top > 0)
            for (std::size_t i = 0; i <= n; ++i) sum += 1.0 / (1.0 + std::exp(-(values[i] / top * 12.0 - 6.0)));
        EXPECT_EQ(count.count(), sum) << n;
    }
}

} // namespace
} // namespace quillon::pp
