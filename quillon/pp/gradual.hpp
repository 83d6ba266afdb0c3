#pragma once
// Performance along a play: the map's difficulty is taken in a few objects at a time and the
// performance of the play so far is computed over the part of the map played. After the last
// object the value is exactly the whole-map performance of the same score.

#include "quillon/pp/difficulty.hpp"
#include "quillon/pp/performance.hpp"

#include <optional>

namespace quillon::pp {

class GradualPerformance {
public:
    explicit GradualPerformance(DifficultyInput input) : state_(std::move(input)) {}

    [[nodiscard]] const DifficultyInput& input() const { return state_.input(); }
    [[nodiscard]] std::size_t object_count() const { return state_.object_count(); }
    [[nodiscard]] std::size_t objects_done() const { return state_.objects_done(); }

    // Takes in the next `count` objects and rates `score` (the play up to them); nothing once
    // every object has been taken in before this call, or when `count` is 0.
    std::optional<PerformanceAttributes> advance(std::size_t count, const ScoreState& score);

    // The difficulty of the objects taken in so far.
    [[nodiscard]] DifficultyAttributes attributes() const { return state_.attributes(); }
    [[nodiscard]] Strains strains() const { return state_.strains(); }

private:
    DifficultyState state_;
};

} // namespace quillon::pp
