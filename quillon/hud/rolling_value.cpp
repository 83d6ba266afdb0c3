/*
 * Eases a counter's shown number towards the latest value: a changed value makes update call
 * restart, which sets out from where the number stands now, so a change in mid-roll causes no
 * jump.
 */
#include "quillon/hud/rolling_value.hpp"

#include "quillon/scene/fade.hpp"

#include <cmath>

namespace quillon::hud {

RollingValue RollingValue::at(double initial, double duration, Easing easing, bool first_value_at_once) {
    RollingValue r;
    r.displayed = r.start = r.target = initial;
    r.duration = duration;
    r.easing = easing;
    r.has_started_flag = first_value_at_once;
    return r;
}

void RollingValue::restart(double v, double from) {
    if (has_started_flag && !started) {
        displayed = v;
        start = v;
        started = true;
    } else {
        start = displayed;
    }
    target = v;
    start_time = from;
}

void RollingValue::update(double v, double t) {
    // NaN never equals anything, so a NaN on either side counts as a change.
    if (!(v == target)) restart(v, t);
    // False for a zero duration and for the infinite start time of a roll at rest, where no
    // progress can be measured.
    if (start_time + duration > start_time) {
        displayed = start + (target - start) * ease(easing, scene::fade_progress(t, start_time, duration));
    } else {
        displayed = t < start_time + duration ? start : target;
    }
}

} // namespace quillon::hud
