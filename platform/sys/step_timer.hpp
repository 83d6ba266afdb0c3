#pragma once
// Times a run of steps one after another: each mark closes the step that began at the last mark
// (or at the start) and names it. Wall time is the steady clock; processor time is the whole
// process's, so work a step hands to helper threads counts in that step.

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::sys {

struct TimedStep {
    std::string name;
    double wall_ms = 0;
    double cpu_ms = 0;
};

class StepTimer {
public:
    StepTimer();

    // Closes the running step as `name` and starts the next one.
    void mark(std::string_view name);

    const std::vector<TimedStep>& steps() const { return steps_; }

private:
    std::chrono::steady_clock::time_point wall_at_;
    double cpu_at_ms_ = 0;
    std::vector<TimedStep> steps_;
};

double total_wall_ms(std::span<const TimedStep> steps);
double total_cpu_ms(std::span<const TimedStep> steps);

// Marks `timer` when there is one: the callers' timing is optional.
inline void mark_step(StepTimer* timer, std::string_view name) {
    if (timer != nullptr) timer->mark(name);
}

} // namespace lumo::sys
