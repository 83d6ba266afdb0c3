#pragma once
// The eased roll of a HUD counter: a new value does not jump, the shown number travels to it over
// the roll's duration. Rolls with a started flag show their very first value at once instead.

#include "quillon/lib/easing.hpp"

#include <limits>

namespace quillon::hud {

struct RollingValue {
    double displayed = 0;
    double start = 0;
    double target = 0;
    double start_time = -std::numeric_limits<double>::infinity();
    double duration = 0;
    Easing easing = Easing::QuadOut;
    bool has_started_flag = false;
    bool started = false;

    // A roll at rest on `initial`.
    static RollingValue at(double initial, double duration, Easing easing, bool first_value_at_once = false);

    // Feeds this frame's value at time t and moves the displayed value.
    void update(double v, double t);
    // Starts a roll from the displayed value towards v at `from`, as a value change would.
    void restart(double v, double from);
};

} // namespace quillon::hud
