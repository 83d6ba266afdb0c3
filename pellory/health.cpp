/*
 * Works out how fast health drains during a play and where it stands after each judgement.
 * build_timeline turns the objects into the gains of a perfect play, and find_drain_rate searches
 * for the rate at which that play bottoms out near drain_target. The judge events are then walked
 * in order: the drain since the previous event comes off, change_for is added, and a checkpoint is
 * stored. health_at starts from a checkpoint and takes off further drain through the same
 * drained_between, so samples and checkpoints follow one drain rule.
 */
#include "pellory/health.hpp"

#include "platform/sys/bisect.hpp"
#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pellory {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Clamps without assuming lo <= hi (an empty drain range simply pins the value).
double clamp_into(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Milliseconds of drain between a and b: the part inside the drain range, less the breaks.
double drained_between(double a, double b, const HealthTimeline& timeline) {
    a = clamp_into(a, timeline.drain_start, timeline.drain_end);
    b = clamp_into(b, timeline.drain_start, timeline.drain_end);
    // An interval wholly outside the drain range ends here, since both ends clamp to the same
    // value; the negated test also catches NaN.
    if (!(a < b)) return 0.0;
    double d = b - a;
    // With a = 1000, b = 5000 and a break from 2000 to 3500, 2500 ms are left. Breaks that overlap
    // each other are subtracted in full, so the result needs the floor at zero.
    for (const auto& br : timeline.breaks) d -= std::max(0.0, std::min(b, br.end) - std::max(a, br.start));
    return std::max(d, 0.0);
}

// The second of a pair of formulas, one above HP 5 and one below: ((HP - 5) × factor) / 5 + base.
double by_hp(double hp, double base, double factor_above, double factor_below) {
    if (hp == 5.0) return base;
    return ((hp - 5.0) * (hp > 5.0 ? factor_above : factor_below)) / 5.0 + base;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

} // namespace

namespace health {

// A higher HP lets a perfect play sink lower: HP 10 gives (5 * -0.5) / 5 + 0.9 = 0.4, HP 0 gives
// about 0.99.
double drain_target(double hp) { return by_hp(hp, 0.9, -0.5, -0.08999999999999997); }

double change_for(HitResult result, double hp, std::string_view label) {
    switch (result) {
    case HitResult::Miss: return by_hp(hp, -0.125, -0.07500000000000001, -0.095);
    case HitResult::Meh: return 0.002;
    case HitResult::Ok: return 0.011;
    case HitResult::Great: return 0.03;
    case HitResult::LargeTickMiss:
    case HitResult::SmallTickMiss: return by_hp(hp, -0.075, -0.06500000000000002, -0.05499999999999999);
    // The result alone does not tell a tick from a repeat, so the label decides; it has to keep
    // the "tick" prefix that part_label writes.
    case HitResult::LargeTickHit:
    case HitResult::SliderTailHit: return starts_with(label, "tick") ? 0.015 : 0.02;
    case HitResult::SmallTickHit: return 0.02;
    case HitResult::SmallBonus: return 0.0085;
    case HitResult::LargeBonus: return 0.01;
    default: return 0.0;
    }
}

std::vector<HealthItem> perfect_play_items(std::span<const tarnwick::HitObject> objects) {
    std::vector<HealthItem> items;
    for (const auto& object : objects) {
        if (const auto* slider = object.slider()) {
            for (const auto& part : slider->nested) {
                double gain = 0.02;
                if (part.kind == tarnwick::SliderEventKind::Head) gain = 0.03;
                if (part.kind == tarnwick::SliderEventKind::Tick) gain = 0.015;
                items.push_back({part.time, gain});
            }
            // A zero gain still splits the timeline: drain up to the slider's end is counted apart
            // from the gap after it, so a break in that gap cancels the gap alone.
            items.push_back({object.end_time, 0.0});
        } else if (object.spinner()) {
            items.push_back({object.end_time, 0.03});
        } else {
            items.push_back({object.start_time, 0.03});
        }
    }
    return items;
}

std::vector<tarnwick::BreakPeriod> widen_breaks(std::span<const tarnwick::BreakPeriod> breaks,
                                                std::span<const tarnwick::HitObject> objects) {
    std::vector<tarnwick::BreakPeriod> widened;
    widened.reserve(breaks.size());
    for (const auto& br : breaks) {
        // Neither list has to be sorted, as each break looks at every object. A break of 1000 to
        // 3000 between an object ending at 900 and one starting at 3200 becomes 900 to 3200.
        double start = -inf;
        double end = inf;
        for (const auto& object : objects) {
            if (object.end_time <= br.start) start = std::max(start, object.end_time);
            if (object.start_time >= br.end) end = std::min(end, object.start_time);
        }
        widened.push_back({start, end});
    }
    return widened;
}

double find_drain_rate(std::span<const HealthItem> items, double drain_start,
                       std::span<const tarnwick::BreakPeriod> breaks, double target) {
    if (items.size() < 2) return 0.0;
    std::vector<tarnwick::BreakPeriod> sorted(breaks.begin(), breaks.end());
    // Ordering by end lets next_break move forward once through the breaks while the items
    // advance.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return lumo::total_less(a.end, b.end); });

    // A halving search: the rate starts at 1 per ms and moves by 1/2, 1/4, 1/8 and so on, up when
    // the play stayed above the target and down when it fell below. Real rates are tiny, so the
    // first tries usually empty the bar at once.
    double rate = 1.0;
    std::int64_t divisor = 1;
    for (int step = 0; step < max_drain_search_steps; ++step) {
        double current = 1.0;
        double lowest = 1.0;
        std::size_t next_break = 0;
        for (std::size_t j = 0; j < items.size(); ++j) {
            const double f = items[j].time;
            double e = j == 0 ? drain_start : items[j - 1].time;
            // An interval that holds the end of a break is not drained at all.
            while (next_break < sorted.size() && f >= sorted[next_break].end) {
                ++next_break;
                e = f;
            }
            current -= (f - e) * rate;
            // The low point is taken before the item's gain, because health is at its lowest just
            // as the next object arrives.
            lowest = std::min(lowest, current);
            if (lowest < 0.0) break;
            current = std::min(current + items[j].gain, 1.0);
        }
        if (std::fabs(lowest - target) <= 0.01) return rate;
        // The divisor saturates instead of doubling past 2^62, which would overflow the signed
        // integer.
        divisor = divisor >= (std::int64_t{1} << 62) ? std::numeric_limits<std::int64_t>::max() : divisor * 2;
        rate += (lowest - target > 0.0 ? 1.0 : -1.0) / static_cast<double>(divisor);
    }
    // The target is out of reach (every item at one time, say): the last rate tried stands.
    return rate;
}

HealthTimeline build_timeline(std::span<const tarnwick::HitObject> objects, const std::vector<bool>& combo_end,
                              std::span<const tarnwick::BreakPeriod> breaks, std::span<const JudgeEvent> events,
                              double hp) {
    HealthTimeline timeline;
    timeline.breaks = widen_breaks(breaks, objects);
    if (!objects.empty()) {
        timeline.drain_start = objects.front().start_time;
        timeline.drain_end = objects.back().end_time;
    }
    const auto items = perfect_play_items(objects);
    // The search takes the breaks as given, since it skips whole intervals by break end; the
    // widened ones serve drained_between.
    timeline.drain_rate = find_drain_rate(items, timeline.drain_start, breaks, drain_target(hp));

    double h = 1.0;
    double previous = timeline.drain_start;
    int quality = 2;
    timeline.checkpoints.reserve(events.size());
    for (const JudgeEvent& event : events) {
        const double e = event.time;
        double d = 0.0;
        if (timeline.drain_rate > 0.0 && previous < e) d = drained_between(previous, e, timeline);

        double change = change_for(event.result, hp, event.label);
        // A "smax" event still changes health below, but has no say in the combo's quality.
        if (event.label != "smax") {
            const std::size_t index = static_cast<std::size_t>(event.object);
            if (index < objects.size() && objects[index].new_combo) quality = 2;
            if (event.result == HitResult::Miss || event.result == HitResult::Meh) {
                quality = 0;
            } else if (event.result == HitResult::Ok || event.result == HitResult::LargeTickMiss ||
                       (event.label == "tail" && is_miss_like(event.result))) {
                quality = std::min(quality, 1);
            }
            const bool closes_combo = index < combo_end.size() && combo_end[index];
            // Closing a combo with a circle or spinner adds a bonus by the worst result in it: a
            // Great after a flawless combo gives 0.03 + 0.07 = 0.1, while a closing Meh gives
            // 0.002 + 0.03.
            if ((event.label == "circle" || event.label == "spinner") && closes_combo && is_hit(event.result)) {
                change += quality == 2 ? 0.07 : quality == 1 ? 0.05 : 0.03;
            }
        }

        // Drain is floored at zero before the change is added, so a hit can still rescue an
        // emptied bar: 0.01 health less 0.05 drain plus 0.03 gives 0.03, not a failure.
        h = std::min(1.0, std::max(0.0, std::max(h - d * timeline.drain_rate, 0.0) + change));
        if (h <= 0.0 && !exempt_from_failure(event.result)) timeline.failed = true;
        timeline.checkpoints.push_back({e, h});
        previous = e;
    }
    return timeline;
}

} // namespace health

double HealthTimeline::health_at(double t) const {
    // k - 1 is the last checkpoint at or before t, so of several at one time the latest counts.
    // Before the first one, health starts full at drain_start.
    const std::size_t k = lumo::partition_point(std::span<const HealthCheckpoint>(checkpoints),
                                                [t](const HealthCheckpoint& c) { return c.time <= t; });
    const double base = k > 0 ? checkpoints[k - 1].health : 1.0;
    const double from = k > 0 ? checkpoints[k - 1].time : drain_start;
    double drained = 0.0;
    if (t > from && drain_rate > 0.0) drained = drained_between(from, t, *this);
    return std::clamp(base - drain_rate * drained, 0.0, 1.0);
}

} // namespace pellory
