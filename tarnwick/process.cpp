/*
 * Turns parsed hit objects into playable ones, then adjusts the finished list in place. Values
 * shared by the whole map are worked out once from the difficulty and handed to the maker for each
 * kind, along with one event allowance that all objects draw on. Stacking and combo numbering come
 * last because they compare neighbours: stacking reads the preempt and end positions filled in
 * before, and numbering pairs objects with parsed ones by index. A failure while making an object
 * ends the run without a partial result.
 */
#include "tarnwick/process.hpp"

#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace tarnwick {
namespace {

constexpr float stack_distance = 3.0f;
// Limits only the length used to place ticks; the duration still comes from the full length.
constexpr double max_slider_length = 100000.0;

bool near(Vec2 a, Vec2 b) { return distance(a, b) < stack_distance; }

struct SpinRates {
    double minimum;  // spins per second
    double maximum;
};

// Two straight lines meet at difficulty 5, with a different slope on each side, in spins per
// minute until the final division. Difficulty 5 gives 2.5 and about 6.33 spins per second, 10
// gives 3.75 and about 7.17. Nothing is clamped, so values beyond 10 follow the same line.
SpinRates spin_rates(float overall_difficulty) {
    const double od = overall_difficulty;
    const double u = (od - 5.0) / 5.0;
    const double minimum = od > 5.0 ? 150.0 + 75.0 * u : od < 5.0 ? 150.0 + 60.0 * u : 150.0;
    const double maximum = od > 5.0 ? 380.0 + 50.0 * u : od < 5.0 ? 380.0 + 130.0 * u : 380.0;
    return {minimum / 60.0, maximum / 60.0};
}

// The last entry whose time is at or before `time`; the first one when `time` is before them
// all (or not a number); null for an empty list.
template <class Point>
const Point* point_at(const std::vector<Point>& points, double time) {
    if (points.empty()) return nullptr;
    // A binary search, so the points must be sorted by time. With points at 0, 1000 and 2000, time
    // 1500 yields the one at 1000.
    const auto after = std::partition_point(points.begin(), points.end(),
                                            [time](const Point& p) { return p.time <= time; });
    return after == points.begin() ? &points.front() : &*(after - 1);
}

// Counts what the objects may still add, so that hostile numbers are refused before anything
// is allocated for them.
class EventBudget {
public:
    bool take(double count) {
        // The negated comparison also refuses a count that is not a number. Since used_ never
        // passes max_nested_events, neither the subtraction nor the cast below can go out of
        // range.
        if (!(count >= 0.0) || count > static_cast<double>(max_nested_events - used_)) return false;
        used_ += static_cast<std::uint64_t>(count);
        return true;
    }

private:
    std::uint64_t used_ = 0;
};

lumo::Error too_many_events() {
    return lumo::Error(fmt::format("beatmap has too many slider and spinner events (more than {})",
                                   max_nested_events));
}

struct Shared {
    double preempt;
    float scale;
    float radius;
    double velocity_numerator;
    SpinRates spins;
    double tick_rate;
};

// Measures from the path's head on each span, so ticks keep their places and only their times
// differ. With length 100, step 30 and 10 kept free at the end, x stops at 90 and ticks fall at 30
// and 60. A reversed span reaches them after 0.7 and 0.4 of its time, hence the final reversal
// into time order. The step must be above 0, or the loop would not advance.
void add_ticks(std::vector<SliderEvent>& out, std::uint32_t span, double span_start, double span_duration,
               double length, double step, double min_distance_from_end) {
    const bool reversed = span % 2 == 1;
    const std::size_t first = out.size();
    for (double x = step; x <= length; x += step) {
        if (!(x < length - min_distance_from_end)) break;
        const double progress = x / length;
        const double q = reversed ? 1.0 - progress : progress;
        out.push_back({span_start + q * span_duration, span, span_start, progress, SliderEventKind::Tick});
    }
    if (reversed) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

lumo::Result<HitObject> make_slider(const Beatmap& beatmap, const ParsedHitObject& parsed,
                                    const ParsedSlider& parsed_slider, const Shared& shared,
                                    bool flip_vertically, ArcFlattening arcs, EventBudget& budget) {
    HitObject object;
    object.position = parsed.position;
    if (flip_vertically) object.position.y = 384.0f - object.position.y;
    object.start_time = parsed.start_time;

    Slider slider;
    if (flip_vertically || arcs != parsed_slider.path.arc_flattening()) {
        auto points = parsed_slider.path.control_points();
        if (flip_vertically) {
            // Control points are relative to the head, so their y is negated, while the head
            // itself is mirrored within a height of 384: y 100 becomes 284.
            for (auto& point : points) point.position.y = -point.position.y;
        }
        auto path = SliderPath::build(std::move(points), parsed_slider.path.expected_distance(), true, arcs);
        if (!path) return std::unexpected(std::move(path).error());
        slider.path = std::move(*path);
    } else {
        // The reader built this path from the same points and distance: it is the same path.
        slider.path = parsed_slider.path;
    }

    const TimingPoint* timing = point_at(beatmap.timing_points, parsed.start_time);
    const double beat_length = timing ? timing->beat_length : 1000.0;

    const double b = -100.0 / parsed.slider_velocity;
    // Slider velocity 2 gives b = -50 and factor 0.5, which doubles the speed. The clamp keeps the
    // factor within 0.1 to 10; a negative slider velocity makes b positive and gets factor 1.
    const double factor =
        b < 0.0 ? static_cast<double>(std::clamp(static_cast<float>(std::fabs(b)), 10.0f, 1000.0f)) / 100.0 : 1.0;
    slider.velocity = shared.velocity_numerator / (factor * beat_length);

    const DifficultyPoint* difficulty_point = point_at(beatmap.difficulty_points, parsed.start_time);
    // The beat length cancels out: a multiplier of 1.4 with factor 1 and tick rate 1 gives 140
    // pixels at any tempo. Infinity is cut to the path length below, where add_ticks stops before
    // placing anything.
    const double tick_distance = difficulty_point && !difficulty_point->generate_ticks
                                     ? std::numeric_limits<double>::infinity()
                                     : beat_length * slider.velocity / shared.tick_rate;

    const double length = slider.path.distance();
    slider.span_count = parsed_slider.repeat_count + 1;
    slider.duration = length * slider.span_count / slider.velocity;
    slider.span_duration = slider.duration / slider.span_count;
    object.end_time = parsed.start_time + slider.duration;

    // A length or tick distance that is not a number (only from coordinates that are not
    // numbers) yields no ticks.
    const double capped = std::isnan(length) ? 0.0 : std::min(length, max_slider_length);
    const double step = std::isnan(tick_distance) ? 0.0 : std::clamp(tick_distance, 0.0, capped);
    const double ticks_per_span = step > 0.0 ? std::floor(capped / step) + 1.0 : 0.0;
    // An upper bound, charged before memory is reserved: each span has its ticks and a repeat or
    // tail, and the head adds one. Length 300, step 140 and two spans give 2 * (3 + 1) + 1 = 9,
    // though only 7 events are made if the velocity is 0.28.
    const double events = slider.span_count * (ticks_per_span + 1.0) + 1.0;
    if (!budget.take(events)) return std::unexpected(too_many_events());

    auto& nested = slider.nested;
    nested.reserve(static_cast<std::size_t>(events) + 1);
    const double start = parsed.start_time;
    nested.push_back({start, 0, start, 0.0, SliderEventKind::Head});
    for (std::uint32_t span = 0; span < slider.span_count; ++span) {
        const double span_start = start + span * slider.span_duration;
        if (step != 0.0) add_ticks(nested, span, span_start, slider.span_duration, capped, step, 10.0 * slider.velocity);
        // The last span ends in the tail instead. Even spans run away from the head, so their
        // repeat is at progress 1, and odd ones return to 0.
        if (span < parsed_slider.repeat_count) {
            nested.push_back({span_start + slider.span_duration, span, span_start, span % 2 == 0 ? 1.0 : 0.0,
                              SliderEventKind::Repeat});
        }
    }
    const bool odd_spans = slider.span_count % 2 == 1;
    nested.push_back({start + slider.span_count * slider.span_duration, parsed_slider.repeat_count,
                      start + parsed_slider.repeat_count * slider.span_duration, odd_spans ? 1.0 : 0.0,
                      SliderEventKind::Tail});
    // The events are nearly always made in time order already; the sort's buffer is then not needed.
    const auto earlier = [](const SliderEvent& a, const SliderEvent& b) { return lumo::total_less(a.time, b.time); };
    if (!std::ranges::is_sorted(nested, earlier)) std::ranges::stable_sort(nested, earlier);

    // Must come before the slider is moved into the object. An even number of spans ends back at
    // the head.
    object.end_position = object.position + slider.path.position_at(odd_spans ? 1.0 : 0.0);
    object.kind = std::move(slider);
    return object;
}

lumo::Result<HitObject> make_spinner(const ParsedHitObject& parsed, const ParsedSpinner& parsed_spinner,
                                     const Shared& shared, EventBudget& budget) {
    HitObject object;
    object.position = object.end_position = Vec2{256.0f, 192.0f};
    object.start_time = parsed.start_time;
    const double length = std::max(parsed_spinner.end_time - parsed.start_time, 0.0);
    object.end_time = parsed.start_time + length;

    const double seconds = length / 1000.0;
    Spinner spinner;
    spinner.spins_required = lumo::saturating_cast<std::int32_t>(shared.spins.minimum * seconds + 0.0001);
    // At difficulty 5, 2000 ms require 5 spins and allow 12, leaving 12 - 5 - 2 = 5 bonus spins
    // and 12 ticks. A spinner of no length still gets 2 ticks, both at its start.
    const std::int64_t bonus =
        lumo::saturating_cast<std::int32_t>(shared.spins.maximum * seconds + 0.0001) - spinner.spins_required - 2;
    spinner.max_bonus_spins = bonus > 0 ? bonus : 0;

    const std::int64_t ticks = spinner.spins_required + spinner.max_bonus_spins + 2;
    if (!budget.take(static_cast<double>(ticks))) return std::unexpected(too_many_events());
    spinner.tick_times.reserve(static_cast<std::size_t>(ticks));
    for (std::int64_t k = 1; k <= ticks; ++k) {
        // Rounded to float before it is widened, so working in double would shift some tick times.
        // The last fraction is exactly 1, which puts the last tick at the end.
        const float fraction = static_cast<float>(k) / static_cast<float>(ticks);
        spinner.tick_times.push_back(parsed.start_time + static_cast<double>(fraction) * length);
    }
    object.kind = std::move(spinner);
    return object;
}

HitObject make_circle(const ParsedHitObject& parsed, bool flip_vertically) {
    HitObject circle;
    circle.position = parsed.position;
    if (flip_vertically) circle.position.y = 384.0f - circle.position.y;
    circle.end_position = circle.position;
    circle.start_time = circle.end_time = parsed.start_time;
    return circle;
}

// Each kind's result is returned as it is made: an empty result assigned later would be cleared
// and then overwritten, for every object.
lumo::Result<HitObject> make_object(const Beatmap& beatmap, const ParsedHitObject& parsed, const Shared& shared,
                                    bool flip_vertically, ArcFlattening arcs, EventBudget& budget) {
    if (const ParsedSlider* slider = parsed.slider()) {
        return make_slider(beatmap, parsed, *slider, shared, flip_vertically, arcs, budget);
    }
    if (const ParsedSpinner* spinner = parsed.spinner()) return make_spinner(parsed, *spinner, shared, budget);
    return make_circle(parsed, flip_vertically);
}

// Preempt 1200 and leniency 0.7 give about 840 ms. The object's preempt must already be set.
double stack_threshold(const HitObject& object, float stack_leniency) {
    return static_cast<double>(static_cast<float>(object.preempt) * stack_leniency);
}

// Works backwards from the last object, and each earlier object found close enough becomes the new
// base, one higher. Three circles on one spot, close in time, get heights 2, 1 and 0 in playing
// order. Objects that already have a height are not used as a starting point again.
void stack_from_version_6(std::vector<HitObject>& objects, float stack_leniency) {
    for (std::size_t i = objects.size(); i-- > 1;) {
        if (objects[i].stack_height != 0 || objects[i].spinner()) continue;
        std::size_t base = i;
        const double threshold = stack_threshold(objects[i], stack_leniency);

        if (objects[i].is_circle()) {
            // Circles compare whole milliseconds, from the other object's end to the base's start.
            // The slider branch below compares unrounded start times.
            const auto whole_threshold = lumo::saturating_cast<std::int64_t>(threshold);
            for (std::size_t n = i; n-- > 0;) {
                HitObject& other = objects[n];
                if (other.spinner()) continue;
                const auto gap = lumo::saturating_cast<std::int64_t>(objects[base].start_time) -
                                 lumo::saturating_cast<std::int64_t>(other.end_time);
                if (gap > whole_threshold) break;
                if (other.slider() && near(other.end_position, objects[base].position)) {
                    // Circles on a slider's end go below it instead of raising it. For two circles
                    // there, the heights 1 and 0 give offset 1 - 0 + 1 = 2 and become -1 and -2.
                    // The search then stops, as the slider closes this stack.
                    const std::int32_t offset = objects[base].stack_height - other.stack_height + 1;
                    for (std::size_t j = n + 1; j <= i; ++j) {
                        if (near(objects[j].position, other.end_position)) objects[j].stack_height -= offset;
                    }
                    break;
                }
                if (near(other.position, objects[base].position)) {
                    other.stack_height = objects[base].stack_height + 1;
                    base = n;
                }
            }
        } else {
            for (std::size_t n = i; n-- > 0;) {
                HitObject& other = objects[n];
                if (other.spinner()) continue;
                if (objects[base].start_time - other.start_time > threshold) break;
                if (near(other.end_position, objects[base].position)) {
                    other.stack_height = objects[base].stack_height + 1;
                    base = n;
                }
            }
        }
    }
}

// Works forwards, raising the current object once for each later one on its position; every match
// also moves the time window on. Objects at a slider's far end are lowered instead, the first by
// 1, the second by 2. A slider is examined even if it already has a height, other objects are not.
void stack_before_version_6(std::vector<HitObject>& objects, float stack_leniency) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        HitObject& current = objects[i];
        if (current.stack_height != 0 && !current.slider()) continue;
        double time = current.end_time;
        const double threshold = stack_threshold(current, stack_leniency);
        const Vec2 far_end = current.slider() ? current.end_position : current.position;
        std::int32_t slider_stack = 0;
        for (std::size_t j = i + 1; j < objects.size(); ++j) {
            HitObject& other = objects[j];
            if (other.start_time - threshold > time) break;
            if (near(other.position, current.position)) {
                current.stack_height += 1;
                time = other.start_time;
            } else if (near(other.position, far_end)) {
                slider_stack += 1;
                other.stack_height -= slider_stack;
                time = other.start_time;
            }
        }
    }
}

// Both lists must have the same order and length. A spinner never starts a combo, but the object
// after it does, flagged or not. Combo 3 followed by a new combo with offset 2 gives 3 + 2 + 1 =
// 6.
void number_combos(std::vector<HitObject>& objects, const std::vector<ParsedHitObject>& parsed) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        HitObject& object = objects[i];
        if (i == 0) {
            object.index_in_combo = 0;
            object.combo_index = object.spinner() ? 0 : parsed[0].combo_offset + 1;
            continue;
        }
        const HitObject& previous = objects[i - 1];
        if (!object.spinner() && (parsed[i].new_combo || previous.spinner())) {
            object.combo_index = previous.combo_index + parsed[i].combo_offset + 1;
            object.index_in_combo = 0;
        } else {
            object.combo_index = previous.combo_index;
            object.index_in_combo = previous.index_in_combo + 1;
        }
    }
}

} // namespace

// Height 2 at scale 0.5 moves the object by -6.4 on both axes; a negative height moves it down and
// right.
Vec2 HitObject::stack_offset() const {
    const float offset = static_cast<float>(stack_height) * scale * -6.4f;
    return {offset, offset};
}

// Approach rate 0 gives 1800 ms, 5 gives 1200 and 10 gives 450, as a whole number of milliseconds.
double preempt_for(float approach_rate) {
    const double ar = approach_rate;
    const double t = (ar - 5.0) / 5.0;
    const double preempt = ar > 5.0 ? 1200.0 - 750.0 * t : ar < 5.0 ? 1200.0 - 600.0 * t : 1200.0;
    return static_cast<double>(lumo::saturating_cast<std::int64_t>(preempt));
}

// Circle size 4 gives s = 0.2 and a scale of about 0.570, so process_beatmap gets a radius of
// about 36.5.
float scale_for(float circle_size) {
    const auto s = static_cast<float>((static_cast<double>(circle_size) - 5.0) / -5.0);
    return (1.0f + 0.7f * s) * 0.5f * 1.00041f;
}

lumo::Result<ProcessedBeatmap> process_beatmap(const Beatmap& beatmap, const BeatmapDifficulty& difficulty,
                                               bool flip_vertically, ArcFlattening arcs) {
    Shared shared{};
    shared.preempt = preempt_for(difficulty.approach_rate);
    shared.scale = scale_for(difficulty.circle_size);
    shared.radius = 64.0f * shared.scale;
    shared.velocity_numerator = static_cast<double>(difficulty.slider_multiplier * 100.0f);
    shared.spins = spin_rates(difficulty.overall_difficulty);
    shared.tick_rate = difficulty.slider_tick_rate;

    ProcessedBeatmap out;
    out.breaks = beatmap.breaks;
    out.difficulty = difficulty;
    out.hit_objects.reserve(beatmap.hit_objects.size());

    // Declared outside the loop so that the limit covers the sum over all objects.
    EventBudget budget;
    for (const ParsedHitObject& parsed : beatmap.hit_objects) {
        auto object = make_object(beatmap, parsed, shared, flip_vertically, arcs, budget);
        if (!object) return std::unexpected(std::move(object).error());
        object->preempt = shared.preempt;
        object->scale = shared.scale;
        object->radius = shared.radius;
        object->new_combo = parsed.new_combo;
        out.hit_objects.push_back(std::move(*object));
    }

    if (beatmap.format_version >= 6) {
        stack_from_version_6(out.hit_objects, beatmap.stack_leniency);
    } else {
        stack_before_version_6(out.hit_objects, beatmap.stack_leniency);
    }
    number_combos(out.hit_objects, beatmap.hit_objects);
    return out;
}

} // namespace tarnwick
