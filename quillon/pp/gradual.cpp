#include "quillon/pp/gradual.hpp"

namespace quillon::pp {

std::optional<PerformanceAttributes> GradualPerformance::advance(std::size_t count, const ScoreState& score) {
    if (count == 0 || state_.objects_done() >= state_.object_count()) return std::nullopt;
    state_.advance(count);
    // What only weighs misses costs most; a clean play skips it.
    DifficultyAttributes attributes = state_.attributes(false);
    if (weighs_misses(attributes, score)) attributes = state_.attributes(true);
    return calculate_performance(attributes, score);
}

} // namespace quillon::pp
