/*
 * Turns unsorted show spans into two non-decreasing arrays, then answers each time query by moving
 * two edges through them. `at` keeps its last range and time between calls, so steady playback
 * pays only for the items it passes.
 */
#include "quillon/scene/time_window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon::scene {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TimeWindow::TimeWindow(std::span<const ShowSpan> spans) : reach_(spans.size()), earliest_(spans.size()) {
    double latest = -infinity;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // std::max would drop a NaN, as comparing with it is false, so an open end must become
        // infinity to hold the front edge here.
        const double until = std::isnan(spans[i].until) ? infinity : spans[i].until;
        latest = std::max(latest, until);
        reach_[i] = latest;
    }
    double earliest = infinity;
    for (std::size_t i = spans.size(); i-- > 0;) {
        const double from = std::isnan(spans[i].from) ? -infinity : spans[i].from;
        earliest = std::min(earliest, from);
        earliest_[i] = earliest;
    }
}

IndexRange TimeWindow::at(double t) {
    const std::size_t n = reach_.size();
    if (!std::isfinite(t)) return {0, n};
    // Items before `first` all end before t; items from `end` on all start after it.
    if (!placed_ || t < last_t_) {
        const auto first = std::partition_point(reach_.begin(), reach_.end(), [t](double r) { return r < t; });
        const auto end = std::partition_point(earliest_.begin(), earliest_.end(), [t](double e) { return e <= t; });
        range_ = {static_cast<std::size_t>(first - reach_.begin()), static_cast<std::size_t>(end - earliest_.begin())};
    } else {
        while (range_.first < n && reach_[range_.first] < t) ++range_.first;
        while (range_.end < n && earliest_[range_.end] <= t) ++range_.end;
    }
    placed_ = true;
    last_t_ = t;
    // A list of only never-shown spans puts `first` at n and `end` at 0; raising the end makes
    // that an empty range.
    return {range_.first, std::max(range_.first, range_.end)};
}

} // namespace quillon::scene
