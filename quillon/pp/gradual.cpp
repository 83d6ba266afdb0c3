#include "quillon/pp/gradual.hpp"

namespace quillon::pp {

std::optional<PerformanceAttributes> GradualPerformance::advance(std::size_t count, const ScoreState& score) {
    if (count == 0 || state_.objects_done() >= state_.object_count()) return std::nullopt;
    state_.advance(count);
    // The difficult-strain counts only weigh misses; a clean play skips their cost.
    DifficultyAttributes attributes = state_.attributes(false);
    if (effective_miss_count(attributes, score) > 0) attributes = state_.attributes(true);
    return calculate_performance(attributes, score);
}

} // namespace quillon::pp
