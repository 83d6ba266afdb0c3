#include "quillon/pp/skills.hpp"

#include <cmath>

namespace quillon::pp {
namespace {

// Objects beyond this many on screen are not counted: a slider stream is a wall either way.
constexpr std::size_t max_visible = 64;

} // namespace

double Reading::evaluate(const DifficultyObjects& objects, const DifficultyObject& current, bool hidden) {
    if (current.kind == ObjectKind::Spinner) return 0;
    const auto& all = objects.input().objects;
    const double time = all[current.object].start_time;
    const double preempt = objects.preempt();
    // The object itself, at whatever it shows when hit, and every later one already faded in.
    double density = objects.opacity_at(current, time, hidden);
    for (std::size_t j = current.object + 1, seen = 0; j < all.size() && seen < max_visible; ++j, ++seen) {
        if (all[j].start_time - preempt >= time) break;
        if (all[j].kind != ObjectKind::Spinner) density += objects.opacity_at(all[j], time, hidden);
    }
    return density;
}

double Reading::strain_value_at(const DifficultyObjects& objects, const DifficultyObject& current) {
    current_strain_ = evaluate(objects, current, hidden_);
    return current_strain_;
}

double Reading::initial_strain(const DifficultyObjects&, double, const DifficultyObject&) {
    // A density belongs to its moment; nothing carries into the next section.
    return 0;
}

} // namespace quillon::pp
