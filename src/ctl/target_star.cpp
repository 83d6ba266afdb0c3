#include "src/ctl/target_star.hpp"

#include <cmath>

namespace lumo::ctl {
namespace {

// A score where lower is better: not a number when the rating is not one.
double score(double star, std::optional<double> target) {
    if (!target) return -star;
    if (*target < 0.0) return star;
    return std::fabs(star - *target);
}

} // namespace

std::optional<std::size_t> pick_by_target_star(std::span<const double> stars, std::optional<double> target) {
    if (stars.empty()) return std::nullopt;
    std::size_t best = 0;
    double best_score = score(stars[0], target);
    for (std::size_t i = 1; i < stars.size(); ++i) {
        const double s = score(stars[i], target);
        if (std::isnan(s)) continue;
        // A number beats a rating that is not one (without this a NaN first difficulty would
        // win against every real one, since no comparison with NaN is true).
        if (std::isnan(best_score) || s < best_score) {
            best = i;
            best_score = s;
        }
    }
    return best;
}

} // namespace lumo::ctl
