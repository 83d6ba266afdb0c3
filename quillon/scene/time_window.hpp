#pragma once
// Which items of a list, each able to show only over a span of time, can show at a frame's time:
// the scene's drawers walk that range of the objects instead of every object of the map.

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace quillon::scene {

// An item may show at t only when from <= t <= until. A NaN bound is taken as no bound.
struct ShowSpan {
    double from = 0;
    double until = 0;
};

// The span of an item that never shows.
inline constexpr ShowSpan never_shown{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

// The items [first, end): none outside it can show at the time asked for.
struct IndexRange {
    std::size_t first = 0;
    std::size_t end = 0;
};

// Neither the spans nor their order need to be sorted: the window keeps the running latest end
// from the front and the running earliest start from the back, both of which only grow, so its
// edges are found by bisection and only move forward as time does. The range may hold items
// that do not show; the drawers still test each one.
class TimeWindow {
public:
    TimeWindow() = default;
    explicit TimeWindow(std::span<const ShowSpan> spans);

    // The range for t: the last call's moved forward when t is not earlier, found anew by
    // bisection on a step back. A non-finite t gives every item.
    IndexRange at(double t);

    std::size_t size() const { return reach_.size(); }

private:
    std::vector<double> reach_;     // the latest `until` of items 0..i
    std::vector<double> earliest_;  // the earliest `from` of items i..n-1
    IndexRange range_;
    double last_t_ = 0;
    bool placed_ = false;
};

} // namespace quillon::scene
