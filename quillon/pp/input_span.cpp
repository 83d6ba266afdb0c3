#include "quillon/pp/input_span.hpp"

#include "pellory/judge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quillon::pp {
namespace {

// The slowest clock rate a mod gives (Half Time).
constexpr double slowest_rate = 0.75;

} // namespace

lumo::Result<void> check_span(const DifficultyInput& input) {
    if (input.objects.empty()) return {};
    double first = input.objects.front().start_time;
    double last = first;
    for (std::size_t i = 0; i < input.objects.size(); ++i) {
        const ObjectInput& o = input.objects[i];
        if (!std::isfinite(o.start_time) || !std::isfinite(o.end_time)) {
            return lumo::fail(fmt::format("hit object {} has a time that is not a finite number", i));
        }
        first = std::min(first, o.start_time);
        last = std::max({last, o.start_time, o.end_time});
    }
    const double span = last - first;
    // Written so that a clock rate of 0 or NaN fails as well.
    if (!(span <= pellory::max_play_span_ms) || !(span / input.clock_rate <= pellory::max_play_span_ms / slowest_rate)) {
        return lumo::fail(fmt::format("the beatmap's objects span {:.0f} ms, more than a day", span));
    }
    return {};
}

} // namespace quillon::pp
