#pragma once
// Health: the drain rate chosen so that a perfect play bottoms out near a target, the pass that
// turns the judgements into (time, health) checkpoints, and sampling between them.

#include "pellory/score.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/process.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace pellory {

struct HealthCheckpoint {
    double time = 0.0;
    double health = 1.0;
};

struct HealthItem {
    double time = 0.0;
    double gain = 0.0;
};

struct HealthTimeline {
    std::vector<tarnwick::BreakPeriod> breaks;  // widened to the objects around them
    std::vector<HealthCheckpoint> checkpoints;  // one per judge event, in event order
    double drain_rate = 0.0;                    // health per ms
    double drain_start = 0.0;
    double drain_end = 0.0;
    bool failed = false;

    // Health at `t` in 0..1. Reads only; safe from any thread.
    double health_at(double t) const;
};

namespace health {

// How many steps the drain search takes at most: past them its step no longer moves the rate.
inline constexpr int max_drain_search_steps = 128;

double find_drain_rate(std::span<const HealthItem> items, double drain_start,
                       std::span<const tarnwick::BreakPeriod> breaks, double target);

// The health a perfect play should bottom out at for an HP value.
double drain_target(double hp);

// Health gained or lost by one judgement.
double change_for(HitResult result, double hp, std::string_view label);

// What a perfect play gains, object by object.
std::vector<HealthItem> perfect_play_items(std::span<const tarnwick::HitObject> objects);

// Each break stretched from the last object end at or before it to the first object start at or
// after it (infinite where there is none).
std::vector<tarnwick::BreakPeriod> widen_breaks(std::span<const tarnwick::BreakPeriod> breaks,
                                                std::span<const tarnwick::HitObject> objects);

// The whole health pass over a judged play's events.
HealthTimeline build_timeline(std::span<const tarnwick::HitObject> objects, const std::vector<bool>& combo_end,
                              std::span<const tarnwick::BreakPeriod> breaks, std::span<const JudgeEvent> events,
                              double hp);

} // namespace health
} // namespace pellory
