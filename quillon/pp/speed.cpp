/*
 * Turns each object into a speed strain: a difficulty from press interval and spacing is added to
 * a decaying sum, which the rhythm multiplier then scales. The sum and the last multiplier persist
 * between objects, so objects must come in order. A new section's starting value is read from them
 * before the next object is added.
 */
#include "quillon/pp/curves.hpp"
#include "quillon/pp/skills.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::pp {
namespace {

constexpr double single_spacing_threshold = normalised_diameter * 1.25;
constexpr double min_speed_bonus = 200;  // BPM, 1/4
constexpr double speed_balancing_factor = 40;
constexpr double distance_multiplier = 0.8;

constexpr double speed_skill_multiplier = 1.47;
constexpr double speed_decay_base = 0.3;

} // namespace

double Speed::evaluate(const DifficultyObjects& objects, const DifficultyObject& current) {
    if (current.kind == ObjectKind::Spinner) return 0;
    const DifficultyObject* previous = objects.previous(current, 0);

    double strain_time = current.strain_time;
    // Holds the complement: 1 leaves the difficulty whole, 0 removes it.
    const double doubletapness = 1.0 - DifficultyObjects::doubletapness(current, objects.next(current, 0));

    // Below the great window a faster stream is no harder to time; 0.93 keeps 260 BPM streams at
    // OD 8 whole and 0.92 bounds the effect.
    strain_time /= std::clamp((strain_time / current.hit_window_great) / 0.93, 0.92, 1.0);

    double speed_bonus = 0.0;
    if (curve::ms_to_bpm(strain_time) > min_speed_bonus)
        speed_bonus = 0.75 * std::pow((curve::bpm_to_ms(min_speed_bonus) - strain_time) / speed_balancing_factor, 2);

    const double travel = previous != nullptr ? previous->travel_distance : 0.0;
    const double distance = std::min(travel + current.minimum_jump_distance, single_spacing_threshold);
    // The steep power keeps short spacing cheap: at half the threshold this is about 0.065 * 0.8 =
    // 0.05.
    double distance_bonus = std::pow(distance / single_spacing_threshold, 3.95) * distance_multiplier;
    // Flow aim on small circles grows less than jumps do.
    distance_bonus *= std::sqrt(current.small_circle_bonus);
    if (objects.input().has(mod::autopilot)) distance_bonus = 0;

    const double difficulty = (1 + speed_bonus + distance_bonus) * 1000 / strain_time;
    return difficulty * doubletapness;
}

double Speed::strain_value_at(const DifficultyObjects& objects, const DifficultyObject& current) {
    current_strain_ *= strain_decay(speed_decay_base, current.strain_time);
    current_strain_ += evaluate(objects, current) * speed_skill_multiplier;
    current_rhythm_ = rhythm(objects, current);
    // A spinner makes the rhythm 0, so its total is 0 while the sum only decays.
    const double total = current_strain_ * current_rhythm_;
    relevant_notes_.add(total);
    return total;
}

// Runs before the current object is added, so both fields still belong to the previous one and the
// decay counts from its start.
double Speed::initial_strain(const DifficultyObjects& objects, double time, const DifficultyObject& current) {
    return (current_strain_ * current_rhythm_) *
           strain_decay(speed_decay_base, time - objects.previous(current, 0)->start_time);
}

} // namespace quillon::pp
