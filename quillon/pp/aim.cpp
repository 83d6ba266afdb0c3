#include "quillon/pp/curves.hpp"
#include "quillon/pp/skills.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::pp {
namespace {

constexpr double wide_angle_multiplier = 1.5;
constexpr double acute_angle_multiplier = 2.55;
constexpr double aim_slider_multiplier = 1.35;
constexpr double velocity_change_multiplier = 0.75;
constexpr double wiggle_multiplier = 1.02;

constexpr double aim_skill_multiplier = 26.0;
constexpr double aim_decay_base = 0.15;

double wide_angle_bonus(double angle) { return curve::smoothstep(angle, curve::degrees(40), curve::degrees(140)); }
double acute_angle_bonus(double angle) { return curve::smoothstep(angle, curve::degrees(140), curve::degrees(40)); }

} // namespace

double Aim::evaluate(const DifficultyObjects& objects, const DifficultyObject& current, bool with_sliders) {
    if (current.kind == ObjectKind::Spinner || current.index <= 1) return 0;
    const DifficultyObject& last = *objects.previous(current, 0);
    if (last.kind == ObjectKind::Spinner) return 0;
    const DifficultyObject& last_last = *objects.previous(current, 1);

    constexpr double radius = normalised_radius;
    constexpr double diameter = normalised_diameter;

    // Velocity into the current object, as if the last one were a circle...
    double current_velocity = current.lazy_jump_distance / current.strain_time;
    // ...or through the last slider's travel into it, whichever is faster.
    if (last.kind == ObjectKind::Slider && with_sliders) {
        const double travel_velocity = last.travel_distance / last.travel_time;
        const double movement_velocity = current.minimum_jump_distance / current.minimum_jump_time;
        current_velocity = std::max(current_velocity, movement_velocity + travel_velocity);
    }

    double previous_velocity = last.lazy_jump_distance / last.strain_time;
    if (last_last.kind == ObjectKind::Slider && with_sliders) {
        const double travel_velocity = last_last.travel_distance / last_last.travel_time;
        const double movement_velocity = last.minimum_jump_distance / last.minimum_jump_time;
        previous_velocity = std::max(previous_velocity, movement_velocity + travel_velocity);
    }

    double wide_bonus = 0;
    double acute_bonus = 0;
    double slider_bonus = 0;
    double velocity_change_bonus = 0;
    double wiggle_bonus = 0;

    double strain = current_velocity;

    if (current.angle && last.angle) {
        const double angle = *current.angle;
        const double last_angle = *last.angle;
        // The slower of the two movements is what the angle is hard at.
        const double angle_base = std::min(current_velocity, previous_velocity);

        // Acute angles only count when the rhythm stays the same.
        if (std::max(current.strain_time, last.strain_time) < 1.25 * std::min(current.strain_time, last.strain_time)) {
            acute_bonus = acute_angle_bonus(angle);
            // Repeating the same angle is easier.
            acute_bonus *= 0.08 + 0.92 * (1 - std::min(acute_bonus, std::pow(acute_angle_bonus(last_angle), 3)));
            // Acute angles count from 300 BPM 1/2 and one diameter of distance on.
            acute_bonus *= angle_base * curve::smootherstep(curve::ms_to_bpm(current.strain_time, 2), 300, 400) *
                           curve::smootherstep(current.lazy_jump_distance, diameter, diameter * 2);
        }

        wide_bonus = wide_angle_bonus(angle);
        wide_bonus *= 1 - std::min(wide_bonus, std::pow(wide_angle_bonus(last_angle), 3));
        // Wide angles count fully from one diameter of distance on.
        wide_bonus *= angle_base * curve::smootherstep(current.lazy_jump_distance, 0, diameter);

        // Wiggles: short jumps of one radius to three diameters at angles under 110 degrees.
        wiggle_bonus = angle_base * curve::smootherstep(current.lazy_jump_distance, radius, diameter) *
                       std::pow(curve::reverse_lerp(current.lazy_jump_distance, diameter * 3, diameter), 1.8) *
                       curve::smootherstep(angle, curve::degrees(110), curve::degrees(60)) *
                       curve::smootherstep(last.lazy_jump_distance, radius, diameter) *
                       std::pow(curve::reverse_lerp(last.lazy_jump_distance, diameter * 3, diameter), 1.8) *
                       curve::smootherstep(last_angle, curve::degrees(110), curve::degrees(60));

        // Going back and forth through one middle point is not the wide turn it measures as.
        if (const DifficultyObject* last2 = objects.previous(current, 2)) {
            const Vec2 a = objects.base(*last2).position;
            const Vec2 b = objects.base(last).position;
            const float dx = a.x - b.x;
            const float dy = a.y - b.y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance < 1) wide_bonus *= 1 - 0.35 * (1 - distance);
        }
    }

    if (std::max(previous_velocity, current_velocity) != 0) {
        // Changes are judged on the average velocity over each whole object.
        previous_velocity = (last.lazy_jump_distance + last_last.travel_distance) / last.strain_time;
        current_velocity = (current.lazy_jump_distance + last.travel_distance) / current.strain_time;

        // How much of the faster velocity changed, eased in and out: small changes barely count,
        // a change to or from standing still counts fully.
        const double dist_ratio =
            curve::smoothstep(std::abs(previous_velocity - current_velocity) / std::max(previous_velocity, current_velocity), 0, 1);
        // Overlapping objects still change velocity, up to 1.25 diameters per strain time.
        const double overlap_velocity_buff = std::min(diameter * 1.25 / std::min(current.strain_time, last.strain_time),
                                                      std::abs(previous_velocity - current_velocity));
        velocity_change_bonus = overlap_velocity_buff * dist_ratio;
        // A rhythm change already makes the velocity change.
        velocity_change_bonus *= std::pow(std::min(current.strain_time, last.strain_time) /
                                              std::max(current.strain_time, last.strain_time),
                                          2);
    }

    if (last.kind == ObjectKind::Slider) slider_bonus = last.travel_distance / last.travel_time;

    strain += wiggle_bonus * wiggle_multiplier;
    // A change of velocity is hard on any angle, so it is added whichever angle bonus counts.
    strain += velocity_change_bonus * velocity_change_multiplier;
    strain += std::max(acute_bonus * acute_angle_multiplier, wide_bonus * wide_angle_multiplier);
    // Small circles make jumps and turns harder, not following a slider: the follow area does not
    // shrink with them, so the slider bonus is added after the small circle bonus.
    strain *= current.small_circle_bonus;
    if (with_sliders) strain += slider_bonus * aim_slider_multiplier;
    return strain;
}

double Aim::strain_value_at(const DifficultyObjects& objects, const DifficultyObject& current) {
    current_strain_ *= strain_decay(aim_decay_base, current.delta_time);
    current_strain_ += evaluate(objects, current, include_sliders_) * aim_skill_multiplier;
    if (current.kind == ObjectKind::Slider) slider_strains_.add(current_strain_);
    return current_strain_;
}

double Aim::initial_strain(const DifficultyObjects& objects, double time, const DifficultyObject& current) {
    return current_strain_ * strain_decay(aim_decay_base, time - objects.previous(current, 0)->start_time);
}

} // namespace quillon::pp
