// The run of the judge: the replay frames played against the objects on a fixed time grid, with
// key presses under note lock, misses for objects whose window has passed, the continuous slider
// and spinner updates, and a snapshot at every grid step.

#include "pellory/judge.hpp"
#include "platform/sys/bisect.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace pellory {
namespace {

using tarnwick::SliderEventKind;

// Instants are at most this far apart between grid times.
constexpr double sub_step = 16.666666666666668;
// A rest of up to this much is crossed in one move, so at normal speed a grid step is not split.
constexpr double sub_step_threshold = 20.0;
// The play starts at least this long before the first object.
constexpr double lead_in = 2000.0;
// The play goes on this long after the last object ends.
constexpr double tail_time = 400.0 + 100.0;
// A press further than this from an object's time does nothing.
constexpr double hit_limit = 400.0;
// Objects stay in snapshots this long after they end.
constexpr double snapshot_linger = 400.0;

Cursor frame_cursor(const ReplayFrame& f) { return {f.x, f.y}; }

// Cursor between frame `before` and the one after it, at time t.
Cursor interpolate(std::span<const ReplayFrame> frames, std::size_t before, double t) {
    const ReplayFrame& a = frames[before];
    // After the last frame, or between two frames of equal time, the cursor rests at frame
    // `before`; the test on the gap also avoids dividing by zero. From x = 10 at 100 ms to x = 30
    // at 120 ms, t = 105 gives u = 0.25 and x = 15.
    if (before + 1 < frames.size()) {
        const ReplayFrame& b = frames[before + 1];
        if (b.time - a.time > 0.0) {
            const auto u = static_cast<float>((t - a.time) / (b.time - a.time));
            return {a.x * (1.0f - u) + b.x * u, a.y * (1.0f - u) + b.y * u};
        }
    }
    return frame_cursor(a);
}

// A slider without a head yields nested.size(). check_playable relies on that to refuse it, after
// which the judge's methods use the index unchecked.
std::size_t head_part(const tarnwick::Slider& slider) {
    for (std::size_t p = 0; p < slider.nested.size(); ++p) {
        if (slider.nested[p].kind == SliderEventKind::Head) return p;
    }
    return slider.nested.size();
}

// The objects visible at the snapshot times, kept in object order as the grid moves on.
class SnapshotWindow {
public:
    // This keeps a view, so the objects have to outlive the window and must not be reallocated
    // meanwhile.
    explicit SnapshotWindow(std::span<const tarnwick::HitObject> objects) : objects_(objects) {}

    // Times must not go backwards: next_ moves forward and dropped objects do not return. The
    // returned list is the window's own and changes with the next call.
    const std::vector<std::size_t>& at(double t) {
        while (next_ < objects_.size() && objects_[next_].start_time - objects_[next_].preempt <= t) {
            // Circles are left out because the snapshots list just sliders and spinners.
            if (!objects_[next_].is_circle()) candidates_.push_back(next_);
            ++next_;
        }
        std::erase_if(candidates_, [&](std::size_t i) { return t > objects_[i].end_time + snapshot_linger; });
        return candidates_;
    }

private:
    std::span<const tarnwick::HitObject> objects_;
    std::size_t next_ = 0;
    std::vector<std::size_t> candidates_;
};

} // namespace

lumo::Result<void> check_playable(std::span<const tarnwick::HitObject> objects) {
    if (objects.empty()) return {};
    double first = objects.front().start_time;
    double last = objects.front().end_time;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto& o = objects[i];
        // The first pass also covers the front object's times read above, before any minimum or
        // maximum is built on them.
        if (!std::isfinite(o.start_time) || !std::isfinite(o.end_time)) {
            return lumo::fail(fmt::format("hit object {} has a time that is not a finite number", i));
        }
        first = std::min(first, o.start_time);
        last = std::max(last, o.end_time);
        if (const auto* slider = o.slider()) {
            const bool has_head = head_part(*slider) < slider->nested.size();
            const bool has_tail = std::any_of(slider->nested.begin(), slider->nested.end(),
                                              [](const auto& e) { return e.kind == SliderEventKind::Tail; });
            if (!has_head || !has_tail) return lumo::fail(fmt::format("slider {} has no head or no tail", i));
        }
    }
    // The 2000 ms before and 500 ms after count too, so the objects themselves may span up to
    // 86,397,500 ms.
    if ((last + tail_time) - (first - lead_in) > max_play_span_ms) {
        return lumo::fail(fmt::format("the beatmap's objects span {:.0f} ms, more than a day", last - first));
    }
    return {};
}

// Tells whether an object has nothing left for a key press to judge. Spinners take no presses, and
// for a slider the head alone matters, so a slider can be done here while its other parts are
// still open.
bool Judge::press_done(std::size_t object) const {
    const auto& o = objects[object];
    if (o.spinner()) return true;
    if (const auto* slider = o.slider()) return states[object].part_judged[head_part(*slider)];
    return states[object].judged;
}

// Tells whether an object can leave the active list. This is stricter than press_done for sliders
// and spinners, which need updates that no press triggers.
bool Judge::is_done(std::size_t object, double c) const {
    const auto& o = objects[object];
    if (o.is_circle()) return states[object].judged;
    if (o.spinner()) return states[object].spinner->finished;
    // Past its end a completely judged slider never tracks or judges again.
    return completely_judged(object) && c > o.end_time;
}

// Note lock: the nearest earlier circle or slider blocks the target until it is judged or its own
// time has come. With an open circle at 1000 and a target at 1200, a press at 990 is refused and
// one at 1000 passes. Objects sharing a start time do not block each other.
bool Judge::check_hittable(std::size_t target, double c) const {
    const double f = objects[target].start_time;
    // The blocker is the last circle or slider head before the target's time.
    std::size_t k = lumo::partition_point(std::span<const std::size_t>(order_asc),
                                          [&](std::size_t i) { return objects[i].start_time < f; });
    while (k > 0) {
        const std::size_t blocker = order_asc[--k];
        if (objects[blocker].spinner()) continue;
        return press_done(blocker) || c >= objects[blocker].start_time;
    }
    return true;
}

// Hitting an object gives up the open ones before it, so a later press cannot go back to them.
// Everything ahead of first_open is already done, and the strict comparison leaves objects at the
// same start time open.
void Judge::miss_earlier_objects(std::size_t hit_object, double c, std::size_t first_open) {
    const double a = objects[hit_object].start_time;
    std::vector<std::size_t> circles_and_heads;
    for (std::size_t k = first_open; k < order_asc.size(); ++k) {
        const std::size_t i = order_asc[k];
        if (!(objects[i].start_time < a)) break;
        if (!press_done(i)) circles_and_heads.push_back(i);
    }
    for (const std::size_t i : circles_and_heads) {
        if (const auto* slider = objects[i].slider()) {
            judge_slider_part(i, head_part(*slider), HitResult::Miss, c, HitResult::Great, true, "head");
        } else {
            states[i].judged = true;
            states[i].result = to_byte(HitResult::Miss);
            record(i, std::nullopt, HitResult::Great, HitResult::Miss, c, c - objects[i].start_time, true, "circle");
        }
    }
}

void Judge::press(std::uint8_t key, double c, std::size_t& first_open) {
    // Every press is logged, even one that hits nothing.
    clicks.push_back({c, cursor});
    while (first_open < order_asc.size() && press_done(order_asc[first_open])) ++first_open;

    std::optional<std::size_t> target;
    // Walking by start time makes the earliest open object under the cursor the target, so of a
    // stack the first due is hit. The walk ends at the first object not yet visible.
    for (std::size_t k = first_open; k < order_asc.size(); ++k) {
        const std::size_t i = order_asc[k];
        const auto& o = objects[i];
        if (c < o.start_time - o.preempt) break;
        if (press_done(i)) continue;
        const tarnwick::Vec2 at = o.stacked_position();
        if (tarnwick::distance(at, tarnwick::Vec2{cursor.x, cursor.y}) <= o.radius) {
            target = i;
            break;
        }
    }
    if (!target) return;

    const std::size_t i = *target;
    auto& state = states[i];
    const auto* slider = objects[i].slider();
    // The first key to click the head is kept even when the press is then refused for timing or
    // note lock.
    if (slider && state.head_key == no_key) state.head_key = key;
    const double offset = c - (slider ? slider->nested[head_part(*slider)].time : objects[i].start_time);
    const double size = std::fabs(offset);
    // Miss stands for a press outside the windows but within 400 ms. At OD 5 an offset of -40 is a
    // Great, -120 a Meh, -200 a Miss, and -450 leaves the object open.
    HitResult result = HitResult::Miss;
    if (size <= great_window) {
        result = HitResult::Great;
    } else if (size <= ok_window) {
        result = HitResult::Ok;
    } else if (size <= meh_window) {
        result = HitResult::Meh;
    } else if (size > hit_limit) {
        return;
    }
    // The lock is tested before anything reaches the score, so a refused press leaves no judgement
    // behind.
    if (!check_hittable(i, c)) return;

    // The older misses go in first, because combo depends on the order of judgements: they must
    // break it before this hit counts.
    miss_earlier_objects(i, c, first_open);
    if (slider) {
        judge_slider_part(i, head_part(*slider), result, c, HitResult::Great, true, "head");
        head_follow_up(i, c);
    } else {
        state.judged = true;
        state.result = to_byte(result);
        record(i, std::nullopt, HitResult::Great, result, c, offset, true, "circle");
    }
}

void Judge::update_circle(std::size_t object, double c) {
    auto& state = states[object];
    const double late = c - objects[object].start_time;
    // The limit itself is still in time. At OD 5 a circle at 1000 is missed at the first instant
    // past 1149.5, with its real lateness as the offset.
    if (state.judged || !(late > meh_window)) return;
    state.judged = true;
    state.result = to_byte(HitResult::Miss);
    record(object, std::nullopt, HitResult::Great, HitResult::Miss, c, late, true, "circle");
}

lumo::Result<void> Judge::run(std::span<const ReplayFrame> frames) {
    // Both refusals come before the score is touched. The later code indexes slider heads and
    // reads frames.front() on the strength of them.
    if (auto playable = check_playable(objects); !playable) return playable;
    if (!objects.empty() && frames.empty()) return lumo::fail("a replay with no frames cannot be judged");

    compute_maxima();

    double start = -lead_in;
    // Without objects the end stays at minus infinity, so the frames alone keep the loop going.
    double end = -std::numeric_limits<double>::infinity();
    if (!objects.empty()) {
        start = objects.front().start_time - std::max(objects.front().preempt, lead_in);
        double last_end = objects.front().end_time;
        // The last object in the list need not end last, since a long slider or spinner can
        // outlast those after it.
        for (const auto& o : objects) last_end = std::max(last_end, o.end_time);
        end = (last_end + 400.0) + 100.0;
    }

    // The start is rounded up to a multiple of the grid step: -990 / 16.67 is -59.4, so the grid
    // begins at -59 steps, about -983.33.
    double g = std::ceil(start / grid_step) * grid_step;
    double c = g;
    std::size_t consumed = 0;  // frames taken so far
    std::size_t first_open = 0;
    std::size_t next_visible = 0;
    std::vector<std::size_t> active;  // visible objects that may still change, in ascending order
    SnapshotWindow window(objects);

    // The play goes on until the frames are used up and the end is passed, whichever is later,
    // with the step count as a hard stop.
    for (std::uint64_t step = 0; (consumed < frames.size() || g <= end) && step < max_grid_steps; ++step) {
        // The grid is even in real time, so a clock rate of 1.5 moves it 25 ms of beatmap time per
        // step.
        g += clock_rate * grid_step;
        while (c != g) {
            // A gap of 25 ms is crossed as 16.67 and then 8.33. The last move assigns g itself
            // instead of adding up to it, so the loop's exact comparison can end.
            const double target = std::fabs(g - c) > sub_step_threshold ? c + sub_step : g;
            // A frame due by the target is taken at its own time, one per turn, so short key taps
            // between grid times are not lost.
            if (consumed < frames.size() && frames[consumed].time <= target) {
                c = frames[consumed].time;
                ++consumed;
            } else {
                c = target;
                // These bounds hold the instant between the last frame taken and the next one.
                if (consumed > 0) c = std::max(c, frames[consumed - 1].time);
                if (consumed < frames.size()) c = std::min(c, frames[consumed].time);
            }

            if (consumed > 0 && frames[consumed - 1].time == c) {
                const ReplayFrame& frame = frames[consumed - 1];
                std::vector<std::uint8_t> now;
                if (frame.key1) now.push_back(0);
                if (frame.key2) now.push_back(1);
                // The cursor is set before the keys are compared, because press tests it against
                // the objects.
                cursor = frame_cursor(frame);
                const std::vector<std::uint8_t> before = std::exchange(held_keys, now);
                for (std::uint8_t key : {std::uint8_t{0}, std::uint8_t{1}}) {
                    const bool down = std::find(now.begin(), now.end(), key) != now.end();
                    const bool was = std::find(before.begin(), before.end(), key) != before.end();
                    // A key clicks when it goes down, not while held. If both go down in one frame
                    // they are two presses, key 0 first.
                    if (down && !was) press(key, c, first_open);
                }
            } else if (!frames.empty()) {
                cursor = interpolate(frames, consumed > 0 ? consumed - 1 : 0, c);
            }

            while (next_visible < order_asc.size() &&
                   c >= objects[order_asc[next_visible]].start_time - objects[order_asc[next_visible]].preempt) {
                active.push_back(order_asc[next_visible++]);
            }
            // Updates run after the presses of the same instant, so a hit right at the edge comes
            // before the timeout miss. Objects with later starts go first.
            for (auto it = active.rbegin(); it != active.rend(); ++it) {
                const std::size_t i = *it;
                if (objects[i].slider()) {
                    update_slider(i, c);
                } else if (objects[i].spinner()) {
                    update_spinner(i, c);
                } else {
                    update_circle(i, c);
                }
            }
            // Removal waits until the walk is over, as erasing inside it would invalidate the
            // iterators; the order is kept.
            std::erase_if(active, [&](std::size_t i) { return is_done(i, c); });

            if (c == g) {
                Snapshot snap;
                snap.time = g;
                // Searched anew because several frames can share the time g: `consumed` may stop
                // after the first of them, while this finds the last.
                const std::size_t reached = lumo::partition_point(
                    frames, [c](const ReplayFrame& f) { return f.time <= c; });
                if (reached == 0) {
                    snap.cursor = frame_cursor(frames.front());
                } else {
                    const ReplayFrame& f = frames[reached - 1];
                    snap.cursor = f.time == g ? frame_cursor(f) : interpolate(frames, reached - 1, g);
                    snap.key1 = f.key1;
                    snap.key2 = f.key2;
                    snap.flag = f.flag;
                }
                for (const std::size_t i : window.at(g)) {
                    if (objects[i].slider()) {
                        snap.sliders.push_back({i, states[i].tracking});
                    } else if (const auto& spin = states[i].spinner) {
                        snap.spinners.push_back({i, spin->rotation,
                                                 static_cast<float>(spin->full_spins) * 360.0f + spin->best_partial_turn,
                                                 spin->spinning});
                    }
                }
                snapshots.push_back(std::move(snap));
            }
        }
    }

    // The health pass needs the complete event list, so it comes after the last grid step.
    health = health::build_timeline(objects, combo_end, breaks, events, hp);
    return {};
}

} // namespace pellory
