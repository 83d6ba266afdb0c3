#include "quillon/pp/live.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon::pp {
namespace {

// Hit result bytes that the counts read.
enum Result : std::uint8_t {
    miss = 1,
    meh = 2,
    ok = 3,
    great = 5,
    perfect = 6,
    large_tick_hit = 8,
    small_tick_hit = 10,
    slider_tail_hit = 11,
};

// Spinner spin maxima and slider-follow markers are not judgements of their own.
bool counted(std::string_view label) { return label != "smax" && label != "stick"; }

void count(ScoreState& s, const LiveEvent& e) {
    if (e.label == "circle" || e.label == "spinner" || e.label == "head") {
        switch (e.result) {
        case miss: ++s.misses; break;
        case meh: ++s.meh; break;
        case ok: ++s.ok; break;
        case great:
        case perfect: ++s.great; break;
        default: break;
        }
    } else {
        switch (e.result) {
        case slider_tail_hit: ++s.slider_end_hits; break;
        case small_tick_hit: ++s.small_tick_hits; break;
        case large_tick_hit: ++s.large_tick_hits; break;
        default: break;
        }
    }
    s.max_combo = std::max(s.max_combo, e.combo);
}

// The later of two times; a time that is not a number never replaces one that is.
double later(double running, double time) {
    if (std::isnan(time)) return running;
    if (std::isnan(running)) return time;
    return std::max(running, time);
}

} // namespace

LivePerformance live_performance(GradualPerformance& gradual, std::size_t object_count,
                                 std::span<const LiveEvent> events) {
    LivePerformance out;
    std::vector<std::uint32_t> pending(object_count, 0);
    for (const auto& e : events)
        if (counted(e.label) && e.object < object_count) ++pending[e.object];

    const std::size_t step = std::max<std::size_t>(1, (object_count + 1023) / 1024);
    std::size_t done = 0;
    std::size_t complete = 0;
    double running = -std::numeric_limits<double>::infinity();

    auto advance = [&](std::size_t k, double time) {
        if (auto p = gradual.advance(k, out.score)) {
            running = later(running, time);
            out.timeline.emplace_back(running, p->total);
            out.achieved = *p;
        }
    };

    for (const auto& e : events) {
        if (!counted(e.label)) continue;
        count(out.score, e);
        if (e.object < object_count && pending[e.object] > 0) --pending[e.object];
        while (complete < object_count && pending[complete] == 0) ++complete;
        // A run of objects completing at once (those held behind a long slider) is split into
        // steps of their own, all at this time.
        while (complete > done) {
            const std::size_t k = std::min(complete - done, step);
            advance(k, e.time);
            done += k;
        }
    }

    if (gradual.objects_done() < gradual.object_count())
        advance(gradual.object_count() - gradual.objects_done(), events.empty() ? 0.0 : events.back().time);
    return out;
}

} // namespace quillon::pp
