#include "quillon/pp/difficulty_object.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::pp {
namespace {

// The tail may be let go this long before the slider ends.
constexpr double tail_leniency = -36.0;
// Hidden's fade-in, as a share of the approach time.
constexpr double hidden_fade_in = 0.4;

// Single-precision vector arithmetic, as positions are kept.
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

LazySlider compute_lazy(const ObjectInput& slider, float radius) {
    const SliderInput& s = slider.slider;
    LazySlider out;
    out.end_position = slider.position;
    const double duration = slider.end_time - slider.start_time;
    double tracking_end = std::max(slider.start_time + duration + tail_leniency, slider.start_time + duration / 2);

    std::vector<const NestedObject*> nested;
    nested.reserve(s.nested.size());
    const NestedObject* last_tick = nullptr;
    for (const auto& n : s.nested) {
        nested.push_back(&n);
        if (n.kind == NestedKind::Tick) last_tick = &n;
    }
    // A tick inside the tail leniency must still be tracked; it is then reached last.
    if (last_tick != nullptr && last_tick->time > tracking_end) {
        tracking_end = last_tick->time;
        nested.erase(std::find(nested.begin(), nested.end(), last_tick));
        nested.push_back(last_tick);
    }

    out.travel_time = tracking_end - slider.start_time;

    double end_progress = out.travel_time / s.span_duration;
    if (std::fmod(end_progress, 2.0) >= 1.0)
        end_progress = 1.0 - std::fmod(end_progress, 1.0);
    else
        end_progress = std::fmod(end_progress, 1.0);

    Vec2 lazy_end = slider.position;
    if (s.path_position) lazy_end = slider.position + s.path_position(end_progress);

    Vec2 cursor = slider.position;
    const double scaling = normalised_radius / static_cast<double>(radius);

    for (std::size_t i = 1; i < nested.size(); ++i) {
        const NestedObject& target = *nested[i];
        Vec2 movement = target.position - cursor;
        double movement_length = scaling * length(movement);
        double required = assumed_slider_radius;
        const bool last = i == nested.size() - 1;

        if (last) {
            // The end may be left at the lazy end or the true end, whichever is nearer.
            Vec2 lazy_movement = lazy_end - cursor;
            if (length(lazy_movement) < length(movement)) movement = lazy_movement;
            movement_length = scaling * length(movement);
        } else if (target.kind == NestedKind::Repeat) {
            // Repeats need a tighter follow to be held.
            required = normalised_radius;
        }

        if (movement_length > required) {
            cursor = cursor + movement * static_cast<float>((movement_length - required) / movement_length);
            movement_length *= (movement_length - required) / movement_length;
            out.travel_distance += static_cast<float>(movement_length);
        }

        if (last) lazy_end = cursor;
    }
    out.end_position = lazy_end;
    return out;
}

Vec2 end_cursor(const ObjectInput& o, const LazySlider& lazy) {
    return o.kind == ObjectKind::Slider ? lazy.end_position : o.position;
}

} // namespace

double difficulty_range(double difficulty, double min, double mid, double max) {
    if (difficulty > 5) return mid + (max - mid) * (difficulty - 5) / 5;
    if (difficulty < 5) return mid + (mid - min) * (difficulty - 5) / 5;
    return mid;
}
// Judgements are made on whole milliseconds: a hit is within the window when its offset is below
// the window's whole part, so the effective half width is that less half a millisecond.
double whole_window(double range) { return std::floor(range) - 0.5; }
double great_window(double od) { return whole_window(difficulty_range(od, 80, 50, 20)); }
double ok_window(double od) { return whole_window(difficulty_range(od, 140, 100, 60)); }
double meh_window(double od) { return whole_window(difficulty_range(od, 200, 150, 100)); }
double preempt_for(double ar) { return difficulty_range(ar, 1800, 1200, 450); }

DifficultyObjects::DifficultyObjects(const DifficultyInput& input) : input_(&input) {
    const auto& objects = input.objects;
    const double rate = input.clock_rate;
    preempt_ = input.preempt.value_or(preempt_for(input.approach_rate));
    // Hidden fades objects in over 0.4 of the approach, then out over the next 0.3.
    fade_in_ = input.has(mod::hidden) ? preempt_ * hidden_fade_in : 400.0 * std::min(1.0, preempt_ / 450.0);

    lazy_.resize(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].kind == ObjectKind::Slider) lazy_[i] = compute_lazy(objects[i], input.radius);
    }

    const float scaling = static_cast<float>(normalised_radius) / input.radius;
    // Small circles are harder to hit than their distances alone say.
    const double small_circle_bonus = std::max(1.0, 1.0 + (30 - static_cast<double>(input.radius)) / 40);
    const double great = 2 * great_window(input.overall_difficulty) / rate;

    list_.reserve(objects.size() > 0 ? objects.size() - 1 : 0);
    for (std::size_t i = 1; i < objects.size(); ++i) {
        const ObjectInput& cur = objects[i];
        const ObjectInput& last = objects[i - 1];
        DifficultyObject d;
        d.index = list_.size();
        d.object = i;
        d.kind = cur.kind;
        d.start_time = cur.start_time / rate;
        d.end_time = cur.end_time / rate;
        d.delta_time = (cur.start_time - last.start_time) / rate;
        d.strain_time = std::max(d.delta_time, min_delta_time);
        d.hit_window_great = cur.kind == ObjectKind::Spinner ? 0.0 : great;
        d.small_circle_bonus = small_circle_bonus;

        if (cur.kind == ObjectKind::Slider) {
            const LazySlider& lazy = lazy_[i];
            // Repeats add to the travel, short of a per-nested strain.
            const float repeat_bonus =
                static_cast<float>(std::pow(1 + cur.slider.repeat_count / 2.5, 1.0 / 2.5));
            d.travel_distance = lazy.travel_distance * repeat_bonus;
            d.travel_time = std::max(lazy.travel_time / rate, min_delta_time);
        }

        if (cur.kind != ObjectKind::Spinner && last.kind != ObjectKind::Spinner) {
            const Vec2 last_cursor = end_cursor(last, lazy_[i - 1]);
            d.lazy_jump_distance = length(cur.position * scaling - last_cursor * scaling);
            d.minimum_jump_time = d.strain_time;
            d.minimum_jump_distance = d.lazy_jump_distance;

            if (last.kind == ObjectKind::Slider) {
                const double last_travel = std::max(lazy_[i - 1].travel_time / rate, min_delta_time);
                d.minimum_jump_time = std::max(d.strain_time - last_travel, min_delta_time);
                // Players either cut the slider short (lazy jump) or follow it through to its
                // end and jump from the tail; the shorter of the two is what they move.
                Vec2 tail = last.slider.nested.empty() ? last.end_position : last.slider.nested.back().position;
                const float tail_jump = length(tail - cur.position) * scaling;
                d.minimum_jump_distance =
                    std::max(0.0, std::min(d.lazy_jump_distance - (maximum_slider_radius - assumed_slider_radius),
                                           static_cast<double>(tail_jump - maximum_slider_radius)));
            }

            if (i >= 2 && objects[i - 2].kind != ObjectKind::Spinner) {
                const Vec2 last_last_cursor = end_cursor(objects[i - 2], lazy_[i - 2]);
                const Vec2 v1 = last_last_cursor - last.position;
                const Vec2 v2 = cur.position - last_cursor;
                const float dot = v1.x * v2.x + v1.y * v2.y;
                const float det = v1.x * v2.y - v1.y * v2.x;
                d.angle = std::abs(std::atan2(static_cast<double>(det), static_cast<double>(dot)));
            }
        }
        list_.push_back(d);
    }
}

const DifficultyObject* DifficultyObjects::previous(const DifficultyObject& current, std::size_t back) const {
    if (back + 1 > current.index) return nullptr;
    return &list_[current.index - back - 1];
}

const DifficultyObject* DifficultyObjects::next(const DifficultyObject& current, std::size_t ahead) const {
    const std::size_t i = current.index + ahead + 1;
    return i < list_.size() ? &list_[i] : nullptr;
}

double DifficultyObjects::doubletapness(const DifficultyObject& current, const DifficultyObject* next) {
    if (next == nullptr) return 0;
    const double current_delta = std::max(1.0, current.delta_time);
    const double next_delta = std::max(1.0, next->delta_time);
    const double delta_difference = std::abs(next_delta - current_delta);
    const double speed_ratio = current_delta / std::max(current_delta, delta_difference);
    const double window_ratio = std::pow(std::min(1.0, current_delta / current.hit_window_great), 2);
    return 1.0 - std::pow(speed_ratio, 1 - window_ratio);
}

double DifficultyObjects::opacity_at(const DifficultyObject& o, double time, bool hidden) const {
    return opacity_at(base(o), time, hidden);
}

double DifficultyObjects::opacity_at(const ObjectInput& o, double time, bool hidden) const {
    return opacity(o, time, hidden, fade_in_);
}

double DifficultyObjects::remembered_opacity_at(const DifficultyObject& o, double time, bool hidden) const {
    // Measured against the approach time alone, so a higher AR earns no extra memory bonus of its
    // own: high AR is already rated as reading.
    return opacity(base(o), time, hidden, preempt_ * hidden_fade_in);
}

double DifficultyObjects::opacity(const ObjectInput& o, double time, bool hidden, double fade_in_duration) const {
    // Past its start an object counts as gone, though it stays hittable a little longer.
    if (time > o.start_time) return 0.0;
    const double fade_in_start = o.start_time - preempt_;
    const double fade_in = std::clamp((time - fade_in_start) / fade_in_duration, 0.0, 1.0);
    if (!hidden) return fade_in;
    const double fade_out_start = o.start_time - preempt_ + fade_in_duration;
    const double fade_out_duration = preempt_ * 0.3;
    return std::min(fade_in, 1.0 - std::clamp((time - fade_out_start) / fade_out_duration, 0.0, 1.0));
}

} // namespace quillon::pp
