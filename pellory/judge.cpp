/*
 * Prepares a judge from a processed beatmap and carries judgements into the score. create takes
 * over the objects, derives the windows and builds the per-object state and the sorted orders.
 * compute_maxima then feeds the best result of every part and object to score.apply, and record
 * sends real judgements through that same call before storing the score's new values in an event.
 * Both work on one shared score, so the maxima have to be fixed before the first record.
 */
#include "pellory/judge.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numeric>

namespace pellory {

// OD 10 gives t = 1 and windows of 19.5, 59.5 and 99.5 ms; OD 0 gives 79.5, 139.5 and 199.5. The
// half millisecond keeps whole-number offsets off the edges. NaN is treated as OD 5.
HitWindows hit_windows(float overall_difficulty) {
    const double od = overall_difficulty;
    if (od == 5.0 || std::isnan(od)) return {49.5, 99.5, 149.5};
    const double t = (od - 5.0) / 5.0;
    return {std::floor(-30.0 * t + 50.0) - 0.5, std::floor(-40.0 * t + 100.0) - 0.5,
            std::floor(150.0 - t * 50.0) - 0.5};
}

double score_multiplier(const tarnwick::ModSettings& mods) {
    double m = mods.easy ? 0.8 : 1.0;
    if (mods.hard_rock) m *= 1.09;
    // Factors multiply, but double time and nightcore share one: hard rock, double time and hidden
    // give 1.09 * 1.23 * 1.04, about 1.394.
    if (mods.double_time || mods.nightcore) m *= 1.23;
    if (mods.half_time) m *= 0.5499999999999998;
    if (mods.hidden) m *= 1.04;
    return m;
}

PartResults slider_part_results(tarnwick::SliderEventKind kind) {
    switch (kind) {
    case tarnwick::SliderEventKind::Head: return {HitResult::Great, HitResult::Miss, true};
    case tarnwick::SliderEventKind::Tick:
    case tarnwick::SliderEventKind::Repeat: return {HitResult::LargeTickHit, HitResult::LargeTickMiss, false};
    // A missed tail is an IgnoreMiss, which breaks_combo does not count, unlike a missed tick or
    // repeat.
    case tarnwick::SliderEventKind::Tail: return {HitResult::SliderTailHit, HitResult::IgnoreMiss, false};
    }
    return {HitResult::None, HitResult::None, false};
}

HitResult spinner_tick_best(std::uint64_t tick, std::int64_t spins_required) {
    // The sign is tested before the cast, as a negative sum would wrap to a huge count. With 3
    // spins required, ticks 0 to 4 are small bonuses and tick 5 onwards is large.
    const bool needed = spins_required + 2 > 0 && tick < static_cast<std::uint64_t>(spins_required + 2);
    return needed ? HitResult::SmallBonus : HitResult::LargeBonus;
}

// The health pass reads these strings: the "tick" prefix picks a gain and "tail" affects combo
// quality, so a changed spelling changes health.
std::string part_label(tarnwick::SliderEventKind kind, std::size_t part_index) {
    switch (kind) {
    case tarnwick::SliderEventKind::Head: return "head";
    case tarnwick::SliderEventKind::Tick: return fmt::format("tick{}", part_index);
    case tarnwick::SliderEventKind::Repeat: return fmt::format("repeat{}", part_index);
    case tarnwick::SliderEventKind::Tail: return "tail";
    }
    return {};
}

lumo::Result<Judge> Judge::create(tarnwick::ProcessedBeatmap beatmap, const tarnwick::ModSettings& mods) {
    // NaN compares false with everything, which would break the ordering that the sorts below
    // require.
    for (std::size_t i = 0; i < beatmap.hit_objects.size(); ++i) {
        if (std::isnan(beatmap.hit_objects[i].start_time)) {
            return lumo::fail(fmt::format("hit object {} has a start time that is not a number", i));
        }
    }

    Judge judge;
    judge.objects = std::move(beatmap.hit_objects);
    judge.breaks = std::move(beatmap.breaks);
    judge.score = ScoreState(score_multiplier(mods));
    const HitWindows windows = hit_windows(beatmap.difficulty.overall_difficulty);
    judge.great_window = windows.great;
    judge.ok_window = windows.ok;
    judge.meh_window = windows.meh;
    judge.clock_rate = mods.clock_rate;
    judge.hp = beatmap.difficulty.hp_drain_rate;

    const std::size_t n = judge.objects.size();
    judge.combo_end.resize(n, false);
    // An object closes its combo when the next one opens a new one; the last object has no
    // successor and stays false. Writing i + 1 < n avoids wrapping when n is 0.
    for (std::size_t i = 0; i + 1 < n; ++i) judge.combo_end[i] = judge.objects[i + 1].new_combo;

    judge.states.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& object = judge.objects[i];
        auto& state = judge.states[i];
        if (const auto* slider = object.slider()) {
            const std::size_t parts = slider->nested.size();
            state.part_judged.assign(parts, false);
            state.part_results.assign(parts, not_judged);
            state.part_order.reserve(parts);
            // Within a kind the nested order is kept: head, tick, repeat, tick, tail at 0 to 4
            // give the order 1, 3, 2, 4, 0.
            for (auto kind : {tarnwick::SliderEventKind::Tick, tarnwick::SliderEventKind::Repeat,
                              tarnwick::SliderEventKind::Tail, tarnwick::SliderEventKind::Head}) {
                for (std::size_t p = 0; p < parts; ++p) {
                    if (slider->nested[p].kind == kind) state.part_order.push_back(p);
                }
            }
        } else if (object.spinner()) {
            // is_done reads this state without a check, so every spinner needs one from the start.
            state.spinner.emplace();
        }
    }

    judge.order_asc.resize(n);
    std::iota(judge.order_asc.begin(), judge.order_asc.end(), std::size_t{0});
    std::stable_sort(judge.order_asc.begin(), judge.order_asc.end(), [&](std::size_t a, std::size_t b) {
        return judge.objects[a].start_time < judge.objects[b].start_time;
    });
    judge.order_desc.resize(n);
    // Filling from the back puts ties in descending index, which makes this the exact mirror of
    // order_asc: starts of 100, 200, 200 give 2, 1, 0.
    std::iota(judge.order_desc.rbegin(), judge.order_desc.rend(), std::size_t{0});
    std::stable_sort(judge.order_desc.begin(), judge.order_desc.end(), [&](std::size_t a, std::size_t b) {
        return judge.objects[a].start_time > judge.objects[b].start_time;
    });
    return judge;
}

double Judge::reference_time(std::size_t object, std::optional<std::size_t> part) const {
    const auto& o = objects[object];
    if (!part) return o.end_time;
    if (const auto* slider = o.slider()) return slider->nested[*part].time;
    if (const auto* spinner = o.spinner()) return spinner->tick_times[*part];
    return o.end_time;
}

std::int64_t Judge::record(std::size_t object, std::optional<std::size_t> part, HitResult best, HitResult result,
                           double time, double offset, bool timed, std::string label) {
    const double reference = reference_time(object, part);
    // Lateness counts up to 400 ms for a timed result and not at all for others, while earliness
    // is kept. A tick due at 5000 and judged at 5012 gets an event at 5000; a circle with
    // reference 1000 judged at 1600 gets 1400.
    const double capped = std::min(time - reference, timed ? 400.0 : 0.0);
    score.apply(best, result, time, capped, timed, clock_rate);

    JudgeEvent event;
    // The label is compared here before the next line moves it away.
    event.time = label == "stick" || label == "smax" ? time : reference + capped;
    event.label = std::move(label);
    event.unstable_rate = score.unstable_rate();
    event.object = object;
    event.standardised = score.standardised();
    event.classic = score.classic_score();
    event.accuracy = score.accuracy();
    event.offset = offset;
    event.cursor = cursor;
    event.combo = score.combo;
    event.result = result;
    const std::int64_t classic = event.classic;
    events.push_back(std::move(event));
    return classic;
}

void Judge::compute_maxima() {
    auto perfect = [this](HitResult best, bool timed) { score.apply(best, best, 0.0, 0.0, timed, 1.0); };
    for (const auto& object : objects) {
        if (const auto* slider = object.slider()) {
            for (const auto& part : slider->nested) {
                const PartResults r = slider_part_results(part.kind);
                perfect(r.best, r.timed);
            }
            perfect(HitResult::IgnoreHit, false);
        } else if (const auto* spinner = object.spinner()) {
            for (std::uint64_t k = 0; k < spinner->tick_times.size(); ++k) {
                // With 3 spins required and 7 ticks, this adds five small bonuses and two large
                // ones before the spinner's own Great.
                perfect(spinner_tick_best(k, spinner->spins_required), false);
            }
            perfect(HitResult::Great, false);
        } else {
            perfect(HitResult::Great, true);
        }
    }
    score.finish_maxima();
}

} // namespace pellory
