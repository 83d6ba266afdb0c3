#include "quillon/scene/spinner_anim.hpp"

#include "platform/sys/num.hpp"
#include "quillon/scene/drawers.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::scene {

namespace {

void approach(double& v, double target, double factor) { v = (v - target) * factor + target; }

} // namespace

double spinner_progress(const GameObject& spinner, const pellory::SnapshotSpinner& state) {
    if (!(spinner.spins_required > 0)) return 1.0;
    const double p = (static_cast<double>(state.turned) / 360.0) / spinner.spins_required;
    if (std::isnan(p)) return 0.0;
    return std::clamp(p, 0.0, 1.0);
}

void update_spinner_anim(SpinnerAnim& anim, const GameObject& spinner, const pellory::SnapshotSpinner& state,
                         std::span<const SpinnerBonusMark> bonus_marks, const Smoothing& smoothing, double t) {
    // 1. Progress and the completion.
    const double p = spinner_progress(spinner, state);
    if (p >= 1.0 && !anim.completed) {
        anim.completed = true;
        anim.completed_time = t;
    }
    const bool completed = anim.completed_at(t);

    // 2. The drawn angle trails the real one.
    approach(anim.shown_angle, state.rotation, smoothing.slow);

    // 3. The glow follows the spinning flag until the spinner is complete.
    if (!completed) approach(anim.completion_glow, state.spinning ? 1.0 : 0.0, smoothing.medium);
    if (state.spinning && !anim.flag_seen) {
        anim.flag_seen = true;
        anim.flag_seen_time = t;
    }

    // 4. The shown progress moves a share of the way each frame.
    anim.progress_shown += static_cast<float>((p * 0.88 + 0.1 - anim.progress_shown) * smoothing.linear);

    // 5. Whole spins; each new one after completion marks a pulse.
    const auto full = lumo::saturating_cast<std::int64_t>(std::floor(static_cast<double>(state.turned) / 360.0));
    if (completed && full > anim.full_spins) {
        anim.spin_mark = true;
        anim.spin_mark_time = t;
    }
    anim.full_spins = std::max(anim.full_spins, full);

    // 6. The built-in drawing's sweep and progress arcs.
    approach(anim.sweep[0], completed ? 0.5 : 0.31, smoothing.half_life);
    approach(anim.sweep[1], completed ? 0.044 : 0.02, smoothing.half_life);
    approach(anim.progress_arc[0], p > 0 && p < 1 ? 1.0 : 0.0, smoothing.half_life);
    approach(anim.progress_arc[1], p < 1 ? 0.15 * p : 0.0, smoothing.half_life);

    // 7. Spins per minute over the last 595 ms; kept as it was once the spinner has ended.
    if (t <= spinner.end_time) {
        anim.rpm_history.push_back({t, state.turned});
        const auto stale = std::find_if(anim.rpm_history.begin(), anim.rpm_history.end(),
                                        [&](const RpmSample& s) { return t - s.time <= rpm_window_ms; });
        anim.rpm_history.erase(anim.rpm_history.begin(), stale);
        const RpmSample& oldest = anim.rpm_history.front();
        if (oldest.time < t) {
            anim.rpm = (static_cast<double>(state.turned) - static_cast<double>(oldest.turned)) / (t - oldest.time) *
                       1000.0 * 60.0 / 360.0;
        }
    }

    // 8. Bonus points reached so far against all this spinner can give.
    std::uint64_t total = 0, reached = 0;
    for (const SpinnerBonusMark& mark : bonus_marks) {
        if (mark.object_index != spinner.index) continue;
        const std::uint64_t worth = mark.large ? 50 : 10;
        total += worth;
        if (mark.time <= t) reached += worth;
    }
    if (reached != anim.bonus_shown) {
        anim.bonus_shown = reached;
        anim.bonus_time = t;
        anim.bonus_state = total > 0 && reached >= total ? bonus_all_reached : bonus_some_reached;
    }
}

} // namespace quillon::scene
