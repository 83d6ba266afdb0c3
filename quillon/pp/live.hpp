#pragma once
// Performance points as they grow along a judged play: the judgement events are walked in order
// and the gradual calculator is advanced whenever objects complete, in index order.

#include "quillon/pp/gradual.hpp"
#include "quillon/pp/performance.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::pp {

// One judgement of the play, as the judge records it.
struct LiveEvent {
    std::string_view label;  // "circle", "slider", "spinner", "head", "tail", "tick3", "smax", ...
    double time = 0;
    std::uint64_t object = 0;
    std::uint32_t combo = 0;  // after the judgement
    std::uint8_t result = 0;  // hit result byte
};

struct LivePerformance {
    std::vector<std::pair<double, double>> timeline;  // (time, pp), times never decreasing
    PerformanceAttributes achieved;                    // of the last step that succeeded; zeros when none
    ScoreState score;                                  // the final counts
};

// `object_count` is the number of the judge's objects. At most about 1024 steps are taken.
LivePerformance live_performance(GradualPerformance& gradual, std::size_t object_count,
                                 std::span<const LiveEvent> events);

} // namespace quillon::pp
