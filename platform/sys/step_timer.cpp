/*
 * Splits a run into consecutive steps: each pair of clock readings ends one step and begins the
 * next, so the steps add up to the whole span without gaps.
 */
#include "platform/sys/step_timer.hpp"

#include <time.h>

namespace lumo::sys {
namespace {

double process_cpu_ms() {
    timespec t{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

StepTimer::StepTimer() : wall_at_(std::chrono::steady_clock::now()), cpu_at_ms_(process_cpu_ms()) {}

void StepTimer::mark(std::string_view name) {
    // Both clocks are read before the push_back, so the cost of storing a step falls into the
    // following step instead of vanishing from the totals.
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = process_cpu_ms();
    steps_.push_back({std::string(name), std::chrono::duration<double, std::milli>(wall - wall_at_).count(), cpu - cpu_at_ms_});
    wall_at_ = wall;
    cpu_at_ms_ = cpu;
}

double total_wall_ms(std::span<const TimedStep> steps) {
    double sum = 0;
    for (const auto& s : steps) sum += s.wall_ms;
    return sum;
}

double total_cpu_ms(std::span<const TimedStep> steps) {
    double sum = 0;
    for (const auto& s : steps) sum += s.cpu_ms;
    return sum;
}

} // namespace lumo::sys
