#include "quillon/pp/difficulty.hpp"

#include "quillon/pp/curves.hpp"
#include "quillon/pp/input_span.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::pp {
namespace {

constexpr double difficulty_multiplier = 0.0675;
constexpr double star_rating_multiplier = 0.0265;
// Below this AR Hidden's bonus depends on how much of the aim is slider aim.
constexpr double hidden_slider_approach_rate = 7.0;
// How fast speed's accuracy factor grows with OD: 0.95 + OD² / 750.
constexpr double speed_accuracy_od_divisor = 750;

double rating(double difficulty_value) { return std::sqrt(difficulty_value) * difficulty_multiplier; }

std::uint32_t combo_of(const ObjectInput& o) {
    if (o.kind != ObjectKind::Slider) return 1;
    // Head, ticks, repeats and tail each add one.
    return static_cast<std::uint32_t>(std::max<std::size_t>(o.slider.nested.size(), 1));
}

std::uint32_t large_ticks_of(const ObjectInput& o) {
    std::uint32_t n = 0;
    for (const auto& e : o.slider.nested)
        if (e.kind == NestedKind::Tick || e.kind == NestedKind::Repeat) ++n;
    return n;
}

// What reading and accuracy add to a skill, as factors on its performance: the ratings carry
// them as the cube root (square root for flashlight), performance being about the rating cubed.
struct RatingMultipliers {
    double aim_reading = 1, aim_accuracy = 1;
    double speed_reading = 1, speed_accuracy = 1;
    double flashlight = 1;
};

double length_bonus(double objects) {
    return 0.95 + 0.4 * std::min(1.0, objects / 2000.0) + (objects > 2000 ? std::log10(objects / 2000.0) * 0.5 : 0.0);
}

// How hard the map is to play before reading: the star rating of aim and speed alone.
double mechanical_rating(double aim, double speed) {
    const double total =
        std::pow(std::pow(difficulty_to_performance(aim), 1.1) + std::pow(difficulty_to_performance(speed), 1.1), 1 / 1.1);
    return star_rating(total);
}

// Hidden's bonus for reading without approach circles, largest at low AR. `visibility` (0..1)
// fades it out towards AR 11.5, where too little time is left to miss the approach circles.
double hidden_bonus(double ar, double visibility, double slider_factor) {
    double bonus = 0.04 * (12.0 - std::max(ar, 7.0)) * visibility;
    // Below AR 7 objects are on screen long enough to be read anyway; slider aim even more so.
    const double slider_visibility = std::pow(slider_factor, 3);
    if (ar < 7) bonus += 0.045 * (7.0 - std::max(ar, 0.0)) * slider_visibility;
    // Below AR 0 the bonus approaches a bound.
    if (ar < 0) bonus += 0.1 * (1 - std::pow(1.5, ar)) * slider_visibility;
    return bonus;
}

RatingMultipliers rating_multipliers(const DifficultyAttributes& a, double aim, double speed) {
    RatingMultipliers m;
    const double ar = a.approach_rate;
    const double od = std::max(0.0, a.overall_difficulty);
    const double objects = a.object_count();
    const double length = length_bonus(objects);

    // High AR is harder the longer it lasts; low AR is harder to read for aim.
    double aim_ar = ar > 10.33 ? 0.3 * (ar - 10.33) : ar < 8.0 ? 0.05 * (8.0 - ar) : 0.0;
    double speed_ar = ar > 10.33 ? 0.3 * (ar - 10.33) : 0.0;
    if (a.has(mod::relax)) aim_ar = 0;
    if (a.has(mod::autopilot)) speed_ar = 0;
    m.aim_reading = 1 + aim_ar * length;
    m.speed_reading = 1 + speed_ar * length;

    if (a.has(mod::hidden)) {
        // The harder the map is mechanically, the sooner high AR hides too little to matter.
        const double mechanical = curve::reverse_lerp(mechanical_rating(aim, speed), 5, 10);
        const double aim_visibility = curve::reverse_lerp(ar, 11.5, curve::lerp(9, 10.33, mechanical));
        const double speed_visibility = curve::reverse_lerp(ar, 11.5, curve::lerp(10, 10.33, mechanical));
        m.aim_reading += hidden_bonus(ar, aim_visibility, a.slider_factor);
        m.speed_reading += hidden_bonus(ar, speed_visibility, 1.0);
    }

    // Accuracy is harder to keep at higher OD.
    m.aim_accuracy = 0.98 + od * od / 2500;
    m.speed_accuracy = 0.95 + od * od / speed_accuracy_od_divisor;
    // Short maps spend more of their time at the small radius of low combo.
    m.flashlight = (0.7 + 0.1 * std::min(1.0, objects / 200.0) +
                    (objects > 200 ? 0.2 * std::min(1.0, (objects - 200) / 200.0) : 0.0)) *
                   (0.98 + od * od / 2500);
    return m;
}

} // namespace

double difficulty_to_performance(double r) {
    return std::pow(5.0 * std::max(1.0, r / difficulty_multiplier) - 4.0, 3.0) / 100000.0;
}

double flashlight_to_performance(double r) { return 25 * r * r; }

double star_rating(double performance) {
    if (performance <= 0.00001) return 0;
    return std::cbrt(performance_base_multiplier) * star_rating_multiplier *
           (std::cbrt(100000 / std::pow(2, 1 / 1.1) * performance) + 4);
}

namespace {

// The readers of beatmaps refuse a map past the span bound with its error; an input built
// otherwise is rated as one without objects rather than walked section by section.
DifficultyInput within_span(DifficultyInput input) {
    if (!check_span(input)) input.objects.clear();
    return input;
}

} // namespace

DifficultyState::DifficultyState(DifficultyInput input)
    : input_(std::make_unique<const DifficultyInput>(within_span(std::move(input)))), objects_(*input_),
      reading_(input_->has(mod::hidden)) {
    if (input_->has(mod::flashlight)) flashlight_.emplace(input_->has(mod::hidden));
    const double rate = input_->clock_rate;
    const double preempt = preempt_for(input_->approach_rate) / rate;
    counts_.approach_rate = preempt > 1200 ? (1800 - preempt) / 120 : (1200 - preempt) / 150 + 5;
    counts_.great_hit_window = great_window(input_->overall_difficulty) / rate;
    counts_.ok_hit_window = ok_window(input_->overall_difficulty) / rate;
    counts_.meh_hit_window = meh_window(input_->overall_difficulty) / rate;
    // The OD the ratings read is the inverse of the window: the great window a hit has in real
    // time, (⌊range⌋ − 0.5) / rate, with the half millisecond the whole-millisecond judgement
    // takes off given back (OD 8: 32 ms, 8; under Double Time 21.5 ms, 9.75; OD 8.6: 28 ms, 8.667).
    counts_.overall_difficulty = (80 - (counts_.great_hit_window + 0.5)) / 6;
    counts_.drain_rate = input_->drain_rate;
    counts_.mods = input_->mods;
}

void DifficultyState::advance(std::size_t count) {
    const std::size_t end = std::min(done_ + count, object_count());
    for (; done_ < end; ++done_) {
        const ObjectInput& o = input_->objects[done_];
        switch (o.kind) {
        case ObjectKind::Circle: ++counts_.circle_count; break;
        case ObjectKind::Slider:
            ++counts_.slider_count;
            counts_.large_tick_count += large_ticks_of(o);
            break;
        case ObjectKind::Spinner: ++counts_.spinner_count; break;
        }
        counts_.max_combo += combo_of(o);
        // The first object is only the start of the second's movement.
        if (done_ == 0) continue;
        const DifficultyObject& d = objects_[done_ - 1];
        aim_.process(objects_, d);
        aim_no_sliders_.process(objects_, d);
        speed_.process(objects_, d);
        reading_.process(objects_, d);
        if (flashlight_) flashlight_->process(objects_, d);
    }
}

DifficultyAttributes DifficultyState::attributes(bool with_miss_weights) const {
    DifficultyAttributes a = counts_;
    if (done_ == 0) return a;

    const double aim_value = aim_.weighted_difficulty(10, 0.75);
    const double speed_value = speed_.weighted_difficulty(5, 0.75);
    double aim = rating(aim_value);
    double speed = rating(speed_value);
    // Hidden at low AR rates slider aim by the slider factor, so there it is always needed.
    const bool needs_slider_factor =
        with_miss_weights || (a.has(mod::hidden) && a.approach_rate < hidden_slider_approach_rate);
    const double aim_no_sliders = needs_slider_factor ? rating(aim_no_sliders_.weighted_difficulty(10, 0.75)) : 0.0;
    if (needs_slider_factor) a.slider_factor = aim > 0 ? aim_no_sliders / aim : 1;
    double flashlight = 0;
    if (flashlight_) {
        flashlight = rating(flashlight_->peak_sum());
    }

    if (with_miss_weights) {
        a.aim_difficult_strain_count = count_top_weighted_strains(aim_.object_strains(), aim_value);
        a.speed_difficult_strain_count = count_top_weighted_strains(speed_.object_strains(), speed_value);
    }
    a.aim_difficult_slider_count = aim_.difficult_sliders();
    a.speed_note_count = speed_.relevant_note_count();

    const RatingMultipliers m = rating_multipliers(a, aim, speed);
    double aim_no_sliders_rated = aim_no_sliders;
    if (a.has(mod::touch_device)) {
        aim = std::pow(aim, 0.8);
        aim_no_sliders_rated = std::pow(aim_no_sliders_rated, 0.8);
        flashlight = std::pow(flashlight, 0.8);
    }
    if (a.has(mod::relax)) {
        aim *= 0.9;
        aim_no_sliders_rated *= 0.9;
        speed = 0.0;
        flashlight *= 0.7;
    } else if (a.has(mod::autopilot)) {
        speed *= 0.5;
        aim = 0.0;
        aim_no_sliders_rated = 0.0;
        flashlight *= 0.4;
    }
    a.aim_unread = aim * std::cbrt(m.aim_accuracy);
    a.speed_unread = speed * std::cbrt(m.speed_accuracy);
    aim *= std::cbrt(m.aim_accuracy * m.aim_reading);
    aim_no_sliders_rated *= std::cbrt(m.aim_accuracy * m.aim_reading);
    speed *= std::cbrt(m.speed_accuracy * m.speed_reading);
    flashlight *= std::sqrt(m.flashlight);

    const double base_aim = difficulty_to_performance(aim);
    const double base_speed = difficulty_to_performance(speed);
    const double base_flashlight = flashlight_ ? flashlight_to_performance(flashlight) : 0.0;
    a.star_rating = star_rating(std::pow(
        std::pow(base_aim, 1.1) + std::pow(base_speed, 1.1) + std::pow(base_flashlight, 1.1), 1.0 / 1.1));
    a.aim = aim;
    a.aim_no_sliders = aim_no_sliders_rated;
    a.speed = speed;
    a.flashlight = flashlight;
    return a;
}

Strains DifficultyState::strains() const {
    Strains s;
    s.aim = aim_.object_strains();
    s.speed = speed_.object_strains();
    s.reading = reading_.object_strains();
    s.aim_no_sliders = aim_no_sliders_.object_strains();
    if (flashlight_) s.flashlight = flashlight_->object_strains();
    return s;
}

DifficultyAttributes calculate_difficulty(const DifficultyInput& input) {
    DifficultyState state(input);
    state.advance(state.object_count());
    return state.attributes();
}

Strains calculate_strains(const DifficultyInput& input) {
    DifficultyState state(input);
    state.advance(state.object_count());
    return state.strains();
}

} // namespace quillon::pp
