#pragma once
// Every object after the first, seen from the one before it: time since it, the normalised jump
// that reaches it, the lazy travel of a slider before it and the angle of the turn.

#include "quillon/pp/input.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace quillon::pp {

inline constexpr double normalised_radius = 50.0;
inline constexpr double normalised_diameter = 100.0;
inline constexpr double min_delta_time = 25.0;
inline constexpr float maximum_slider_radius = 50.0f * 2.4f;
inline constexpr float assumed_slider_radius = 50.0f * 1.8f;

// Where a cursor that moves as little as it can goes on a slider.
struct LazySlider {
    double travel_time = 0;      // beatmap ms from the head to the end of tracking
    float travel_distance = 0;   // normalised distance the cursor has to cover
    Vec2 end_position;           // where the lazy cursor leaves the slider
};

struct DifficultyObject {
    std::size_t index = 0;   // in the difficulty list
    std::size_t object = 0;  // in the input's objects
    ObjectKind kind = ObjectKind::Circle;
    double start_time = 0;   // clock-adjusted
    double end_time = 0;
    double delta_time = 0;
    double strain_time = 0;  // delta time, at least min_delta_time
    double lazy_jump_distance = 0;
    double minimum_jump_distance = 0;
    double minimum_jump_time = 0;
    double travel_distance = 0;
    double travel_time = 0;
    std::optional<double> angle;
    double hit_window_great = 0;  // full width, clock-adjusted
    double small_circle_bonus = 1;  // above 1 for circles of radius under 30
};

class DifficultyObjects {
public:
    explicit DifficultyObjects(const DifficultyInput& input);

    [[nodiscard]] const DifficultyInput& input() const { return *input_; }
    [[nodiscard]] std::size_t size() const { return list_.size(); }
    [[nodiscard]] const DifficultyObject& operator[](std::size_t i) const { return list_[i]; }
    [[nodiscard]] const std::vector<DifficultyObject>& list() const { return list_; }

    // The object `back` + 1 places before `current`, or null.
    [[nodiscard]] const DifficultyObject* previous(const DifficultyObject& current, std::size_t back) const;
    // The object `ahead` + 1 places after `current`, or null.
    [[nodiscard]] const DifficultyObject* next(const DifficultyObject& current, std::size_t ahead) const;

    [[nodiscard]] const ObjectInput& base(const DifficultyObject& o) const { return input_->objects[o.object]; }
    [[nodiscard]] const LazySlider& lazy(const DifficultyObject& o) const { return lazy_[o.object]; }
    [[nodiscard]] const LazySlider& lazy(std::size_t object) const { return lazy_[object]; }

    // How much `current` followed by `next` can be tapped as a double with one finger (0..1).
    [[nodiscard]] static double doubletapness(const DifficultyObject& current, const DifficultyObject* next);

    // Visibility (0..1) at beatmap time `time` of the object behind `o`.
    [[nodiscard]] double opacity_at(const DifficultyObject& o, double time, bool hidden) const;
    [[nodiscard]] double opacity_at(const ObjectInput& o, double time, bool hidden) const;
    // The same, for what has to be remembered under Flashlight: the fade-in is taken as 0.4 of the
    // approach time whatever the mods.
    [[nodiscard]] double remembered_opacity_at(const DifficultyObject& o, double time, bool hidden) const;

    [[nodiscard]] double preempt() const { return preempt_; }

private:
    [[nodiscard]] double opacity(const ObjectInput& o, double time, bool hidden, double fade_in_duration) const;

    const DifficultyInput* input_;
    std::vector<LazySlider> lazy_;
    std::vector<DifficultyObject> list_;
    double preempt_ = 0;
    double fade_in_ = 0;
};

// Time window of a judgement at an overall difficulty (half width, ms, before the clock rate), on
// whole milliseconds.
double difficulty_range(double difficulty, double min, double mid, double max);
double great_window(double overall_difficulty);
double ok_window(double overall_difficulty);
double meh_window(double overall_difficulty);
double preempt_for(double approach_rate);

} // namespace quillon::pp
