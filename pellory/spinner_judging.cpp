// Spinners: the rotation measured from the cursor's angle around the centre, the spins it counts,
// the bonus ticks they earn and the judgement at the spinner's end.

#include "pellory/judge.hpp"
#include "platform/sys/num.hpp"

#include <cmath>

namespace pellory {

// Adds an event for a spin beyond the last tick. It goes straight into the list without record(),
// and the score is read here but not changed.
void Judge::append_smax(std::size_t object, double c) {
    JudgeEvent event;
    event.unstable_rate = score.unstable_rate();
    event.label = "smax";
    event.time = c;
    event.object = object;
    event.standardised = score.standardised();
    event.classic = score.classic_score();
    event.accuracy = score.accuracy();
    event.offset = 0.0;
    event.cursor = cursor;
    event.combo = score.combo;
    event.result = HitResult::IgnoreHit;
    events.push_back(std::move(event));
}

// Measures the rotation first, then closes the spinner if its time is up, then pays out newly
// completed spins.
void Judge::update_spinner(std::size_t object, double c) {
    const auto& o = objects[object];
    const auto& spinner = *o.spinner();
    auto& whole = states[object];
    SpinnerState& s = *whole.spinner;

    const bool held = !held_keys.empty();
    const float angle = -57.29578f * std::atan2(cursor.x - 256.0f, cursor.y - 192.0f);
    float delta = 0.0f;
    // The first call has no earlier angle and so turns nothing. Wrapping takes the short way
    // round: from 170 to -170 is -340, which becomes 20.
    if (s.last_angle) {
        delta = angle - *s.last_angle;
        if (delta > 180.0f) delta -= 360.0f;
        if (delta < -180.0f) delta += 360.0f;
    }
    s.spinning = held && o.start_time <= c && c < o.end_time && !s.finished;

    if (s.spinning) {
        const float scaled = delta * static_cast<float>(clock_rate);
        if (scaled != 0.0f) {
            s.rotation += scaled;
            // When time steps back the rotation still moves, but no turn is counted from it.
            if (c >= s.last_time) {
                // Keeps the furthest point reached from the reference, so 200 degrees forward and
                // 150 back still leaves 200. At 370 the reference moves on by 360, one full spin
                // is added and 10 remains; the loop handles several spins in one step.
                const float partial = std::max(s.best_partial_turn, std::fabs(s.rotation - s.reference_rotation));
                if (partial >= 360.0f) {
                    const float step = std::copysign(360.0f, s.rotation - s.reference_rotation);
                    do {
                        s.reference_rotation += step;
                        s.best_partial_turn = std::fabs(s.rotation - s.reference_rotation);
                        ++s.full_spins;
                    } while (s.best_partial_turn >= 360.0f);
                } else {
                    s.best_partial_turn = partial;
                }
                s.last_time = c;
            }
        }
    }

    const std::uint64_t tick_count = spinner.tick_times.size();
    if (c >= o.start_time && !s.finished && c >= o.end_time) {
        // Ticks not earned by the end are recorded as IgnoreMiss before the spinner's own
        // judgement.
        for (std::uint64_t k = s.ticks_done; k < tick_count; ++k) {
            record(object, k, spinner_tick_best(k, spinner.spins_required), HitResult::IgnoreMiss, c, 0.0, false,
                   "stick");
        }
        s.ticks_done = tick_count;

        HitResult result = HitResult::Great;
        // No required spins means a Great and avoids dividing by zero. Otherwise, with 4 required,
        // 1350 degrees is 0.9375 and gives Ok, while exactly 3 spins is 0.75 and gives a Miss.
        if (spinner.spins_required != 0) {
            const float turned = static_cast<float>(s.full_spins) * 360.0f + s.best_partial_turn;
            const float progress =
                std::max(0.0f, turned / 360.0f / static_cast<float>(spinner.spins_required));
            result = progress >= 1.0f  ? HitResult::Great
                     : progress > 0.9f ? HitResult::Ok
                     : progress > 0.75f ? HitResult::Meh
                                        : HitResult::Miss;
        }
        s.finished = true;
        s.result = to_byte(result);
        whole.judged = true;
        whole.result = to_byte(result);
        record(object, std::nullopt, HitResult::Great, result, c, 0.0, false, "spinner");
    }

    const float turned = static_cast<float>(s.full_spins) * 360.0f + s.best_partial_turn;
    const std::int32_t spins = lumo::saturating_cast<std::int32_t>(turned / 360.0f);
    // One update can complete several spins: with 2 counted and 1500 degrees turned, spins 3 and 4
    // are paid out here, as ticks while there are some left.
    for (std::int32_t spin = s.spins_counted + 1; spin <= spins; ++spin) {
        if (s.ticks_done < tick_count) {
            const HitResult best = spinner_tick_best(s.ticks_done, spinner.spins_required);
            record(object, s.ticks_done, best, best, c, 0.0, false, "stick");
            ++s.ticks_done;
        } else {
            append_smax(object, c);
        }
    }
    s.spins_counted = std::max(s.spins_counted, spins);
    // Stored even when no key is held, so movement made before a press is not counted as a turn.
    s.last_angle = angle;
}

} // namespace pellory
