/*
 * Rates how much of the map has to be kept in memory under Flashlight. For one object, evaluate
 * looks back over up to ten earlier ones, sums their distance over the time since them, and adds a
 * bonus for fast slider travel. strain_value_at folds that into current_strain_, which carries
 * over between calls, so objects must come in order. initial_strain only reads that state, decayed
 * to a given time.
 */
#include "quillon/pp/skills.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::pp {
namespace {

constexpr double max_opacity_bonus = 0.4;
constexpr double flashlight_hidden_bonus = 0.2;
constexpr double min_velocity = 0.5;
constexpr double flashlight_slider_multiplier = 1.3;
// One repeat at the previous object gives 0.2 + 0.8 / 2 = 0.6; further repeats only approach 0.2.
constexpr double min_angle_multiplier = 0.2;

constexpr double flashlight_skill_multiplier = 0.05512;
constexpr double flashlight_decay_base = 0.15;

float distance(Vec2 a, Vec2 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

double Flashlight::evaluate(const DifficultyObjects& objects, const DifficultyObject& current, bool hidden) {
    if (current.kind == ObjectKind::Spinner) return 0;
    const ObjectInput& base = objects.base(current);
    const double scaling = 52.0 / static_cast<double>(objects.input().radius);

    double small_dist_nerf = 1.0;
    double cumulative_strain_time = 0.0;
    double result = 0.0;
    const DifficultyObject* last = &current;
    double angle_repeat_count = 0.0;

    // Back in time from the current object.
    const std::size_t count = std::min<std::size_t>(current.index, 10);
    for (std::size_t i = 0; i < count; ++i) {
        const DifficultyObject& obj = *objects.previous(current, i);
        const ObjectInput& obj_base = objects.base(obj);
        // Added before the spinner check, so a skipped spinner still lengthens the time back to
        // older objects.
        cumulative_strain_time += last->strain_time;

        if (obj.kind != ObjectKind::Spinner) {
            const double jump = distance(base.position, obj_base.end_position);
            // Objects already inside the light are easy to see.
            if (i == 0) small_dist_nerf = std::min(1.0, jump / 75.0);
            // Of a stack only the first object counts.
            const double stack_nerf = std::min(1.0, (obj.lazy_jump_distance / scaling) / 25.0);
            // Judged at the older object's start: a current object fully visible then gives 1.0,
            // an invisible one 1.4.
            const double opacity_bonus =
                1.0 + max_opacity_bonus * (1.0 - objects.remembered_opacity_at(current, obj_base.start_time, hidden));
            result += stack_nerf * opacity_bonus * scaling * jump / cumulative_strain_time;

            if (obj.angle && current.angle) {
                // Older repeats count less.
                if (std::abs(*obj.angle - *current.angle) < 0.02)
                    angle_repeat_count += std::max(1.0 - 0.1 * static_cast<double>(i), 0.0);
            }
        }
        last = &obj;
    }

    // The nerf is squared too: a nearest jump of 37.5 pixels leaves a quarter of the sum.
    result = std::pow(small_dist_nerf * result, 2.0);
    // Without approach circles there is more to remember.
    if (hidden) result *= 1.0 + flashlight_hidden_bonus;
    // Repeated angles are easy to remember.
    result *= min_angle_multiplier + (1.0 - min_angle_multiplier) / (angle_repeat_count + 1.0);

    double slider_bonus = 0.0;
    if (current.kind == ObjectKind::Slider) {
        // The travel without the circle-size scaling.
        const double pixel_travel = objects.lazy(current).travel_distance / scaling;
        // The clamp keeps slow sliders from taking the root of a negative number. 300 pixels in
        // 400 ms give sqrt(0.75 - 0.5) = 0.5, then 150 after the length factor, or 75 with one
        // repeat.
        slider_bonus = std::pow(std::max(0.0, pixel_travel / current.travel_time - min_velocity), 0.5);
        // Longer sliders need more memory, repeats less.
        slider_bonus *= pixel_travel;
        if (base.slider.repeat_count > 0) slider_bonus /= (base.slider.repeat_count + 1);
    }
    result += slider_bonus * flashlight_slider_multiplier;
    return result;
}

double Flashlight::strain_value_at(const DifficultyObjects& objects, const DifficultyObject& current) {
    // Decay comes first, so the new object's own share enters undiminished.
    current_strain_ *= strain_decay(flashlight_decay_base, current.delta_time);
    current_strain_ += evaluate(objects, current, hidden_) * flashlight_skill_multiplier;
    return current_strain_;
}

double Flashlight::initial_strain(const DifficultyObjects& objects, double time, const DifficultyObject& current) {
    // Needs an object before current, and must run before strain_value_at takes current in, while
    // the strain still stands at that previous object.
    return current_strain_ * strain_decay(flashlight_decay_base, time - objects.previous(current, 0)->start_time);
}

} // namespace quillon::pp
