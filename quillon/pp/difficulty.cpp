#include "quillon/pp/difficulty.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::pp {
namespace {

constexpr double difficulty_multiplier = 0.0675;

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

} // namespace

double difficulty_to_performance(double r) {
    return std::pow(5.0 * std::max(1.0, r / difficulty_multiplier) - 4.0, 3.0) / 100000.0;
}

DifficultyState::DifficultyState(DifficultyInput input)
    : input_(std::make_unique<const DifficultyInput>(std::move(input))), objects_(*input_), reading_(input_->has(mod::hidden)) {
    if (input_->has(mod::flashlight)) flashlight_.emplace(input_->has(mod::hidden));
    const double rate = input_->clock_rate;
    const double preempt = preempt_for(input_->approach_rate) / rate;
    counts_.approach_rate = preempt > 1200 ? (1800 - preempt) / 120 : (1200 - preempt) / 150 + 5;
    counts_.great_hit_window = great_window(input_->overall_difficulty) / rate;
    counts_.ok_hit_window = ok_window(input_->overall_difficulty) / rate;
    counts_.meh_hit_window = meh_window(input_->overall_difficulty) / rate;
    counts_.overall_difficulty = (80 - counts_.great_hit_window) / 6;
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
    const double aim_no_sliders = with_miss_weights ? rating(aim_no_sliders_.weighted_difficulty(10, 0.75)) : 0.0;
    double speed = rating(speed_value);
    double flashlight = 0;
    if (flashlight_) {
        double sum = 0;
        for (double p : flashlight_->peaks()) sum += p;
        flashlight = rating(sum);
    }

    if (with_miss_weights) {
        a.slider_factor = aim > 0 ? aim_no_sliders / aim : 1;
        a.aim_difficult_strain_count = count_top_weighted_strains(aim_.object_strains(), aim_value);
        a.speed_difficult_strain_count = count_top_weighted_strains(speed_.object_strains(), speed_value);
    }
    a.aim_difficult_slider_count = aim_.difficult_sliders();
    a.speed_note_count = speed_.relevant_note_count();

    if (a.has(mod::touch_device)) {
        aim = std::pow(aim, 0.8);
        flashlight = std::pow(flashlight, 0.8);
    }
    if (a.has(mod::relax)) {
        aim *= 0.9;
        speed = 0.0;
        flashlight *= 0.7;
    } else if (a.has(mod::autopilot)) {
        speed *= 0.5;
        aim = 0.0;
        flashlight *= 0.4;
    }

    const double base_aim = difficulty_to_performance(aim);
    const double base_speed = difficulty_to_performance(speed);
    const double base_flashlight = flashlight_ ? 25 * std::pow(flashlight, 2) : 0.0;
    const double base = std::pow(std::pow(base_aim, 1.1) + std::pow(base_speed, 1.1) + std::pow(base_flashlight, 1.1), 1.0 / 1.1);

    a.star_rating = base > 0.00001 ? std::cbrt(performance_base_multiplier) * 0.027 *
                                          (std::cbrt(100000 / std::pow(2, 1 / 1.1) * base) + 4)
                                    : 0;
    a.aim = aim;
    a.aim_no_sliders = aim_no_sliders;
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
