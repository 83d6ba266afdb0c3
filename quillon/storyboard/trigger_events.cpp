#include "quillon/storyboard/trigger_events.hpp"

#include "pellory/hit_result.hpp"
#include "platform/sys/num.hpp"
#include "quillon/hitsound/schedule.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::storyboard {

using tarnwick::storyboard::TriggerEvent;
using tarnwick::storyboard::TriggerKind;
using tarnwick::storyboard::TriggerSample;

namespace {

// Marks closer than this are one: the curve cannot change in between in any way that matters.
constexpr double merge_distance_ms = 0.001;

bool counts_as_hit(std::uint8_t stored) {
    using pellory::HitResult;
    switch (static_cast<HitResult>(stored)) {
    case HitResult::Meh:
    case HitResult::Ok:
    case HitResult::Good:
    case HitResult::Great:
    case HitResult::Perfect:
    case HitResult::LargeTickHit:
    case HitResult::SmallTickHit:
    case HitResult::SliderTailHit:
    case HitResult::SmallBonus:
    case HitResult::LargeBonus: return true;
    default: return false;
    }
}

} // namespace

std::vector<TriggerEvent> health_crossings(const pellory::HealthTimeline& health) {
    // Where the curve may bend or jump; between neighbouring marks it is taken as a line.
    std::vector<double> marks{health.drain_start, health.drain_end};
    for (const auto& c : health.checkpoints) marks.push_back(c.time);
    for (const auto& b : health.breaks) {
        marks.push_back(b.start);
        marks.push_back(b.end);
    }
    // A NaN time has no place on the curve (and would poison every distance to it).
    std::erase_if(marks, [](double m) { return std::isnan(m); });
    std::sort(marks.begin(), marks.end(), [](double a, double b) { return lumo::total_less(a, b); });
    std::vector<double> kept;
    for (const double m : marks) {
        if (kept.empty() || std::abs(m - kept.back()) >= merge_distance_ms) kept.push_back(m);
    }

    std::vector<TriggerEvent> events;
    bool passing = true;
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        const double a = kept[i], b = kept[i + 1];
        if (!(a < b)) continue;
        const double h0 = health.health_at(a), h1 = health.health_at(b);
        if ((h0 >= 0.5) == (h1 >= 0.5)) continue;
        const double d = h1 - h0;
        const double f = std::abs(d) < 1e-9 ? 0.0 : std::clamp((0.5 - h0) / d, 0.0, 1.0);
        const bool now_passing = h1 >= 0.5;
        if (now_passing == passing) continue;
        events.push_back(TriggerEvent{.kind = now_passing ? TriggerKind::Passing : TriggerKind::Failing,
                                      .time = static_cast<float>(a + (b - a) * f),
                                      .samples = {}});
        passing = now_passing;
    }
    return events;
}

std::vector<TriggerEvent> build_trigger_events(const GameModel& model) {
    std::vector<TriggerEvent> events = health_crossings(model.health);
    for (const auto& mark : model.judgement_marks) {
        if (!counts_as_hit(mark.result)) continue;
        events.push_back(TriggerEvent{.kind = TriggerKind::HitObjectHit, .time = static_cast<float>(mark.time), .samples = {}});
    }
    for (auto& [samples, time] : hitsound::custom_sample_names(model)) {
        TriggerEvent event{.kind = TriggerKind::HitSound, .time = static_cast<float>(time), .samples = {}};
        event.samples.reserve(samples.size());
        for (auto& s : samples) {
            event.samples.push_back(TriggerSample{.name = std::move(s.sample_name),
                                                  .bank = std::move(s.sample_set),
                                                  .custom_index = std::move(s.custom_index)});
        }
        events.push_back(std::move(event));
    }
    return events;
}

} // namespace quillon::storyboard
