// The continuous part of slider judging: whether the ball is followed, when each nested part is
// judged, the catch-up after a late head hit, and how the whole slider closes.

#include "pellory/judge.hpp"
#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>

namespace pellory {
namespace {

using tarnwick::SliderEventKind;

// Multiplies the object's radius once the ball is being followed: a radius of 30 lets the cursor
// stray up to 72 units.
constexpr float follow_scale = 2.4f;
// A tail counts this long before its time while the ball is followed.
constexpr double tail_lenience = 36.0;

} // namespace

// Marks the part as judged before recording it, which is what keeps the loops in update_slider()
// and head_follow_up() from judging it twice.
void Judge::judge_slider_part(std::size_t object, std::size_t part, HitResult result, double time, HitResult best,
                              bool timed, std::string label) {
    auto& state = states[object];
    state.part_judged[part] = true;
    state.part_results[part] = to_byte(result);
    const double part_time = objects[object].slider()->nested[part].time;
    record(object, part, best, result, time, time - part_time, timed, std::move(label));
}

void Judge::miss_part(std::size_t object, std::size_t part, double time) {
    const auto kind = objects[object].slider()->nested[part].kind;
    const PartResults r = slider_part_results(kind);
    judge_slider_part(object, part, r.miss, time, r.best, r.timed, part_label(kind, part));
}

// Finds the ball by folding the elapsed share of the duration over the spans, odd spans running
// backwards. With two spans, a ratio of 0.6 gives p = 1.2, so the ball is 0.2 into the way back,
// at 0.8 of the path. With one span, the end gives p = 1, which is odd, and 1 - 0 lands on the
// path's end.
tarnwick::Vec2 Judge::ball_position(std::size_t object, double time) const {
    const auto& o = objects[object];
    const auto* slider = o.slider();
    double ratio = (time - o.start_time) / slider->duration;
    // A slider of no duration is over as soon as it starts.
    if (std::isnan(ratio)) ratio = 0.0;
    const double p = std::clamp(ratio, 0.0, 1.0) * static_cast<double>(slider->span_count);
    double s = p - std::floor(p);
    if (lumo::saturating_cast<std::int32_t>(std::floor(p)) % 2 != 0) s = 1.0 - s;
    return slider->path.position_at(s) + o.stacked_position();
}

bool Judge::cursor_on_ball(std::size_t object, double time, bool follow) const {
    const auto& o = objects[object];
    if (!o.slider()) return false;
    const tarnwick::Vec2 ball = ball_position(object, time);
    const float radius = follow ? o.radius * follow_scale : o.radius;
    const tarnwick::Vec2 d{cursor.x - ball.x, cursor.y - ball.y};
    return d.length_squared() <= radius * radius;
}

bool Judge::completely_judged(std::size_t object) const {
    const auto& state = states[object];
    return state.judged && std::all_of(state.part_judged.begin(), state.part_judged.end(), [](bool j) { return j; });
}

// Tells whether a held key may follow the slider; with no key held the answer is false. It also
// stores the current keys in the state, and update_slider() reads them on its next call as the
// previous ones.
bool Judge::slider_has_valid_key(std::size_t object, double c) {
    auto& state = states[object];
    const bool valid = std::any_of(held_keys.begin(), held_keys.end(), [&](std::uint8_t k) {
        return state.head_key == no_key || k == state.head_key || (state.any_key_after && c > *state.any_key_after);
    });
    state.held_keys = held_keys;
    return valid;
}

void Judge::update_slider(std::size_t object, double c) {
    auto& state = states[object];
    const auto& o = objects[object];
    const auto& nested = o.slider()->nested;

    // Another key counts after the head's key was the sole one held, or none was, at the previous
    // call. With head key 1 and keys 1 and 2 down, key 2 does not count; once it has been up for a
    // call, a later press does. This must run before slider_has_valid_key() overwrites the stored
    // keys.
    if (state.head_key == no_key) {
        state.any_key_after.reset();
    } else if (!state.any_key_after &&
               std::all_of(state.held_keys.begin(), state.held_keys.end(),
                           [&](std::uint8_t k) { return k == state.head_key; })) {
        state.any_key_after = c;
    }
    const bool valid = slider_has_valid_key(object, c);
    // The old tracking value picks the radius: the cursor must enter the plain circle to start
    // following, but may then move out to the wider one.
    state.tracking = valid && cursor_on_ball(object, c, state.tracking);
    if (completely_judged(object) && c > o.end_time) state.tracking = false;

    // An index equal to nested.size() means that the slider has no such part.
    std::size_t head = nested.size();
    std::size_t tail = nested.size();
    std::size_t last_tick_or_repeat = nested.size();
    for (std::size_t p = 0; p < nested.size(); ++p) {
        if (nested[p].kind == SliderEventKind::Head) head = p;
        if (nested[p].kind == SliderEventKind::Tail) tail = p;
        if (nested[p].kind == SliderEventKind::Tick || nested[p].kind == SliderEventKind::Repeat) last_tick_or_repeat = p;
    }

    for (const std::size_t p : state.part_order) {
        if (state.part_judged[p]) continue;
        const auto& part = nested[p];
        if (part.kind == SliderEventKind::Head) {
            // The head is not hit from this loop; it is missed here once it is more than
            // meh_window late.
            if (c - part.time > meh_window) miss_part(object, p, c);
            continue;
        }
        if (part.kind == SliderEventKind::Tail) {
            // A tail at 2000 can be hit from 1964 on while the ball is followed, but not before
            // the last tick or repeat has been judged.
            if (c < part.time - tail_lenience) continue;
            if (last_tick_or_repeat < nested.size() && !state.part_judged[last_tick_or_repeat]) continue;
        } else if (c < part.time) {
            continue;
        }
        // Other parts wait for the head, so while it is open their times may pass;
        // head_follow_up() settles those after a late hit.
        if (head < nested.size() && !state.part_judged[head]) continue;
        if (state.tracking) {
            const PartResults r = slider_part_results(part.kind);
            judge_slider_part(object, p, r.best, c, r.best, false, part_label(part.kind, p));
        } else if (c >= part.time) {
            // An untracked tail stays open during its lenience, so the player can still regain the
            // ball before its time.
            miss_part(object, p, c);
        }
    }

    // The tail may be judged ahead of the end, so closing the slider also waits for the end time.
    // One hit part is enough for IgnoreHit.
    if (tail >= nested.size() || !state.part_judged[tail]) return;
    if (c >= o.end_time && !state.judged) {
        const bool any_hit = std::any_of(state.part_results.begin(), state.part_results.end(),
                                         [](std::uint8_t r) { return is_hit(r); });
        const HitResult result = any_hit ? HitResult::IgnoreHit : HitResult::IgnoreMiss;
        state.judged = true;
        state.result = to_byte(result);
        record(object, std::nullopt, HitResult::IgnoreHit, result, c, 0.0, false, "slider");
    }
}

// Settles the parts whose time passed before the head was hit, all with one verdict. It needs the
// head already judged as a hit and the cursor within the wider circle now; otherwise it changes
// nothing.
void Judge::head_follow_up(std::size_t object, double c) {
    auto& state = states[object];
    const auto& o = objects[object];
    const auto& nested = o.slider()->nested;

    std::size_t head = 0;
    while (head < nested.size() && nested[head].kind != SliderEventKind::Head) ++head;
    if (head >= nested.size() || !is_hit(state.part_results[head])) return;
    if (!cursor_on_ball(object, c, true)) return;

    const float reach = o.radius * follow_scale;
    bool all_in_range = true;
    std::vector<std::size_t> passed;
    for (std::size_t p = 0; p < nested.size(); ++p) {
        if (state.part_judged[p]) continue;
        // Relies on the nested parts being in time order.
        if (nested[p].time > c) break;
        passed.push_back(p);
        if (all_in_range) {
            const tarnwick::Vec2 ball = ball_position(object, nested[p].time);
            const tarnwick::Vec2 d{cursor.x - ball.x, cursor.y - ball.y};
            if (d.length_squared() > reach * reach) all_in_range = false;
        }
    }
    // Judged after the whole scan because one ball position out of reach turns the earlier passed
    // parts into misses too.
    for (const std::size_t p : passed) {
        if (all_in_range) {
            const PartResults r = slider_part_results(nested[p].kind);
            judge_slider_part(object, p, r.best, c, r.best, r.timed, part_label(nested[p].kind, p));
        } else {
            miss_part(object, p, c);
        }
    }

    const bool valid = slider_has_valid_key(object, c);
    // If no passed part was out of reach, or none had passed, the wider circle checked above is
    // enough to follow; otherwise the cursor must be inside the plain one.
    state.tracking = valid && (all_in_range || cursor_on_ball(object, c, false));
    if (completely_judged(object) && c > o.end_time) state.tracking = false;
}

} // namespace pellory
