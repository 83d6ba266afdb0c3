// The target-star rule over a set's star ratings: hardest, easiest, nearest, ties to the earliest,
// and ratings that are not numbers.

#include "src/ctl/target_star.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lumo::ctl {
namespace {

TEST(TargetStar, PicksHardestEasiestOrNearestWithTiesToTheEarliest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> stars;
        std::optional<double> target;
        std::optional<std::size_t> picked;
    };
    const std::vector<Case> cases{
        {"no difficulties", {}, std::nullopt, std::nullopt},
        {"no target: the hardest", {2.0, 6.5, 4.0}, std::nullopt, 1},
        {"below 0: the easiest", {2.0, 6.5, 1.5, 4.0}, -1.0, 2},
        {"0: nearest to 0, the easiest", {2.0, 6.5, 1.5}, 0.0, 2},
        {"5.5 between 5.0 and 6.0: the earlier of the two", {6.0, 5.0, 3.0}, 5.5, 0},
        {"5.5 nearer to 6.0", {5.0, 6.0, 3.0}, 5.6, 1},
        {"equal hardest: the earliest", {4.0, 7.0, 7.0}, std::nullopt, 1},
        {"equal easiest: the earliest", {3.0, 1.0, 1.0}, -0.5, 1},
        {"one difficulty", {3.3}, 9.0, 0},
        {"a NaN first never beats a number", {nan, 2.0, 3.0}, std::nullopt, 2},
        {"a NaN later is passed over", {2.0, nan, 1.0}, -1.0, 2},
        {"a NaN nearest case", {nan, 4.9}, 5.0, 1},
        {"only NaN: the first", {nan, nan}, 5.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_by_target_star(c.stars, c.target), c.picked) << c.name;
}

} // namespace
} // namespace lumo::ctl
