#include "quillon/pp/gradual.hpp"

namespace quillon::pp {

std::optional<PerformanceAttributes> GradualPerformance::advance(std::size_t count, const ScoreState& score) {
    if (count == 0 || state_.objects_done() >= state_.object_count()) return std::nullopt;
    state_.advance(count);
    return calculate_performance(state_.attributes(), score);
}

} // namespace quillon::pp
