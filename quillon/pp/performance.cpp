#include "quillon/pp/performance.hpp"

#include "quillon/pp/curves.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::pp {
namespace {

// Everything the parts of the formula share for one play.
struct Play {
    explicit Play(const DifficultyAttributes& attributes) : map(attributes) {}

    const DifficultyAttributes& map;
    double accuracy = 1;
    double combo = 0;
    double great = 0, ok = 0, meh = 0, miss = 0;
    double large_tick_misses = 0;
    double slider_ends_dropped = 0;
    double effective_misses = 0;
    std::optional<double> speed_deviation;

    [[nodiscard]] double total_hits() const { return great + ok + meh + miss; }
    [[nodiscard]] double successful_hits() const { return great + ok + meh; }
    [[nodiscard]] bool has(std::uint32_t bits) const { return map.has(bits); }
    [[nodiscard]] double length_bonus() const {
        const double n = total_hits();
        return 0.95 + 0.4 * std::min(1.0, n / 2000.0) + (n > 2000 ? std::log10(n / 2000.0) * 0.5 : 0.0);
    }
};

double miss_penalty(double misses, double difficult_strain_count) {
    return 0.96 / ((misses / (4 * std::pow(std::log(difficult_strain_count), 0.94))) + 1);
}

// Aim or speed value with the reading bonuses split out: {value, of which reading}.
struct Valued {
    double value = 0;
    double reading = 0;
};

// The aim value of a rating under the play's misses and unfollowed sliders.
double aim_value_of(const Play& p, double difficulty) {
    const DifficultyAttributes& a = p.map;
    // Dropped slider ends and missed ticks mean the slider was not followed; with none of them
    // the nerf is 1.
    if (a.slider_count > 0 && a.aim_difficult_slider_count > 0 && p.slider_ends_dropped + p.large_tick_misses > 0) {
        const double improperly_followed =
            std::clamp(p.slider_ends_dropped + p.large_tick_misses, 0.0, a.aim_difficult_slider_count);
        const double nerf = (1 - a.slider_factor) * std::pow(1 - improperly_followed / a.aim_difficult_slider_count, 3) +
                            a.slider_factor;
        difficulty *= nerf;
    }

    double value = difficulty_to_performance(difficulty);
    value *= p.length_bonus();
    if (p.effective_misses > 0) value *= miss_penalty(p.effective_misses, a.aim_difficult_strain_count);
    value *= p.accuracy;
    return value;
}

Valued aim_value(const Play& p) {
    if (p.has(mod::autopilot)) return {};
    // The rating carries AR, Hidden and OD; the reading share is what AR and Hidden add.
    const double value = aim_value_of(p, p.map.aim);
    return {value, value - aim_value_of(p, p.map.aim_unread)};
}

double speed_high_deviation_nerf(const Play& p, double speed) {
    if (!p.speed_deviation) return 0;
    // Above this much speed value for the deviation the play was not tapped properly; the excess
    // grows only logarithmically.
    const double cutoff = 100 + 220 * std::pow(22 / *p.speed_deviation, 6.5);
    if (speed <= cutoff) return 1.0;
    constexpr double scale = 50;
    double adjusted = scale * (std::log((speed - cutoff) / scale + 1) + cutoff / scale);
    // 200 UR and less counts as tapped correctly.
    const double lerp = 1 - curve::reverse_lerp(*p.speed_deviation, 22.0, 27.0);
    adjusted = curve::lerp(adjusted, speed, lerp);
    return adjusted / speed;
}

double speed_value_of(const Play& p, double rating) {
    const DifficultyAttributes& a = p.map;
    double value = difficulty_to_performance(rating);
    value *= p.length_bonus();
    if (p.effective_misses > 0) value *= miss_penalty(p.effective_misses, a.speed_difficult_strain_count);

    value *= speed_high_deviation_nerf(p, difficulty_to_performance(rating));

    // Accuracy on the speed notes, assuming the worst: every mistake was on one of them.
    const double n = p.total_hits();
    const double relevant_total_diff = std::max(0.0, n - a.speed_note_count);
    const double relevant_great = std::max(0.0, p.great - relevant_total_diff);
    const double relevant_ok = std::max(0.0, p.ok - std::max(0.0, relevant_total_diff - p.great));
    const double relevant_meh = std::max(0.0, p.meh - std::max(0.0, relevant_total_diff - p.great - p.ok));
    const double relevant_accuracy =
        a.speed_note_count == 0 ? 0
                                : (relevant_great * 6.0 + relevant_ok * 2.0 + relevant_meh) / (a.speed_note_count * 6.0);
    value *= std::pow((p.accuracy + relevant_accuracy) / 2.0, (14.5 - a.overall_difficulty) / 2);
    return value;
}

Valued speed_value(const Play& p) {
    if (p.has(mod::relax) || !p.speed_deviation) return {};
    const double value = speed_value_of(p, p.map.speed);
    return {value, value - speed_value_of(p, p.map.speed_unread)};
}

double accuracy_value(const Play& p) {
    if (p.has(mod::relax)) return 0.0;
    const DifficultyAttributes& a = p.map;
    // Circles and slider heads are what is timed.
    const double timed = static_cast<double>(a.circle_count) + a.slider_count;
    double better = 0;
    if (timed > 0) better = ((p.great - (p.total_hits() - timed)) * 6 + p.ok * 2 + p.meh) / (timed * 6);
    better = std::max(better, 0.0);

    double value = std::pow(1.52163, a.overall_difficulty) * std::pow(better, 24) * 2.83;
    // Keeping accuracy up is harder over more objects.
    value *= std::min(1.15, std::pow(timed / 1000.0, 0.3));
    if (p.has(mod::hidden)) value *= 1.08;
    if (p.has(mod::flashlight)) value *= 1.02;
    return value;
}

double flashlight_value(const Play& p) {
    if (!p.has(mod::flashlight)) return 0.0;
    const DifficultyAttributes& a = p.map;
    const double n = p.total_hits();
    double value = flashlight_to_performance(a.flashlight);
    if (p.effective_misses > 0)
        value *= 0.97 * std::pow(1 - std::pow(p.effective_misses / n, 0.775), std::pow(p.effective_misses, .875));
    value *= a.max_combo <= 0 ? 1.0 : std::min(std::pow(p.combo, 0.8) / std::pow(a.max_combo, 0.8), 1.0);
    // Length and OD are in the rating.
    value *= 0.5 + p.accuracy / 2.0;
    return value;
}

std::optional<double> deviation(const Play& p, double great, double ok, double meh, double miss) {
    if (great + ok + meh <= 0) return std::nullopt;
    const double object_count = great + ok + meh + miss;
    const double window_great = p.map.great_hit_window;
    const double window_ok = p.map.ok_hit_window;
    const double window_meh = p.map.meh_hit_window;

    // The share of greats among the hits that are not misses or mehs, with one more object as a
    // bias correction, bounded below at 99 % confidence.
    const double n = std::max(1.0, object_count - miss - meh);
    constexpr double z = 2.32634787404;
    const double share = great / n;
    const double lower_bound = (n * share + z * z / 2) / (n + z * z) -
                               z / (n + z * z) * std::sqrt(n * share * (1 - share) + z * z / 4);

    // Greats and oks as normally distributed, mehs as uniformly.
    double dev = window_great / (std::sqrt(2.0) * curve::erf_inv(lower_bound));
    const double random_value = std::sqrt(2 / M_PI) * window_ok * std::exp(-0.5 * std::pow(window_ok / dev, 2)) /
                                (dev * std::erf(window_ok / (std::sqrt(2.0) * dev)));
    dev *= std::sqrt(1 - random_value);
    // The limit as greats run out, and the fall-back where precision does not reach.
    const double limit = window_ok / std::sqrt(3.0);
    if (lower_bound == 0 || random_value >= 1 || dev > limit) dev = limit;

    const double meh_variance = (window_meh * window_meh + window_ok * window_meh + window_ok * window_ok) / 3;
    return std::sqrt(((great + ok) * std::pow(dev, 2) + meh * meh_variance) / (great + ok + meh));
}

std::optional<double> speed_deviation(const Play& p) {
    if (p.successful_hits() == 0) return std::nullopt;
    const double n = p.total_hits();
    double notes = p.map.speed_note_count;
    notes += (n - p.map.speed_note_count) * 0.1;
    // Worst case: every mistake was on a speed note.
    const double miss = std::min(p.miss, notes);
    const double meh = std::min(p.meh, notes - miss);
    const double ok = std::min(p.ok, notes - miss - meh);
    const double great = std::max(0.0, notes - miss - meh - ok);
    return deviation(p, great, ok, meh, miss);
}

} // namespace

ScoreState perfect_score(const DifficultyAttributes& a) {
    ScoreState s;
    s.max_combo = a.max_combo;
    s.great = a.object_count();
    s.large_tick_hits = a.large_tick_count;
    s.slider_end_hits = a.slider_count;
    return s;
}

namespace {

// The play's counts clamped to the map, its accuracy, and its effective misses.
Play make_play(const DifficultyAttributes& attributes, const std::optional<ScoreState>& given) {
    ScoreState s = given.value_or(perfect_score(attributes));
    // A play holds no more judgements than its map; extra hits count as nothing.
    const std::uint32_t objects = attributes.object_count();
    s.misses = std::min(s.misses, objects);
    s.meh = std::min(s.meh, objects - s.misses);
    s.ok = std::min(s.ok, objects - s.misses - s.meh);
    s.great = std::min(s.great, objects - s.misses - s.meh - s.ok);
    s.large_tick_hits = std::min(s.large_tick_hits, attributes.large_tick_count);
    s.slider_end_hits = std::min(s.slider_end_hits, attributes.slider_count);
    s.max_combo = std::min(s.max_combo, attributes.max_combo);

    Play p(attributes);
    p.great = s.great;
    p.ok = s.ok;
    p.meh = s.meh;
    p.miss = s.misses;
    p.combo = s.max_combo;
    p.large_tick_misses = static_cast<double>(attributes.large_tick_count - s.large_tick_hits);
    p.slider_ends_dropped = static_cast<double>(attributes.slider_count - s.slider_end_hits);

    const double total = p.total_hits();
    const double acc_max = 300.0 * total + 150.0 * attributes.slider_count + 30.0 * attributes.large_tick_count +
                           10.0 * s.small_tick_hits;
    const double acc_score = 300.0 * s.great + 100.0 * s.ok + 50.0 * s.meh + 150.0 * s.slider_end_hits +
                             30.0 * s.large_tick_hits + 10.0 * s.small_tick_hits;
    p.accuracy = acc_max > 0 ? acc_score / acc_max : 0.0;

    double effective = 0;
    if (attributes.slider_count > 0) {
        // Combo lost beyond the dropped slider ends (which do not break combo) is broken combo.
        const double full_combo_threshold = attributes.max_combo - p.slider_ends_dropped;
        if (p.combo < full_combo_threshold) effective = full_combo_threshold / std::max(1.0, p.combo);
        effective = std::min(effective, p.large_tick_misses + p.miss);
    }
    effective = std::max(p.miss, effective);
    effective = std::min(total, effective);
    if (p.has(mod::relax)) {
        // Under Relax oks and mehs are aim mistakes; great windows vanish at OD 13.33.
        const double od = attributes.overall_difficulty;
        const double ok_multiplier = std::max(0.0, od > 0.0 ? 1 - std::pow(od / 13.33, 1.8) : 1.0);
        const double meh_multiplier = std::max(0.0, od > 0.0 ? 1 - std::pow(od / 13.33, 5) : 1.0);
        effective = std::min(effective + p.ok * ok_multiplier + p.meh * meh_multiplier, total);
    }
    p.effective_misses = effective;
    return p;
}


} // namespace

bool weighs_misses(const DifficultyAttributes& attributes, const ScoreState& score) {
    const Play p = make_play(attributes, score);
    return p.effective_misses > 0 || p.slider_ends_dropped + p.large_tick_misses > 0;
}

PerformanceAttributes calculate_performance(const DifficultyAttributes& attributes, const std::optional<ScoreState>& given) {
    Play p = make_play(attributes, given);
    const double total = p.total_hits();
    const double effective = p.effective_misses;
    double multiplier = performance_base_multiplier;
    if (p.has(mod::no_fail)) multiplier *= std::max(0.90, 1.0 - 0.02 * effective);
    if (p.has(mod::spun_out) && total > 0)
        multiplier *= 1.0 - std::pow(static_cast<double>(attributes.spinner_count) / total, 0.85);
    p.speed_deviation = speed_deviation(p);

    const Valued aim = aim_value(p);
    const Valued speed = speed_value(p);
    const double accuracy = accuracy_value(p);
    const double flashlight = flashlight_value(p);

    PerformanceAttributes out;
    out.aim = aim.value;
    out.speed = speed.value;
    out.accuracy = accuracy;
    out.flashlight = flashlight;
    out.reading = aim.reading + speed.reading;
    out.effective_miss_count = effective;
    out.speed_deviation = p.speed_deviation;
    out.total = std::pow(std::pow(aim.value, 1.1) + std::pow(speed.value, 1.1) + std::pow(accuracy, 1.1) +
                             std::pow(flashlight, 1.1),
                         1.0 / 1.1) *
                multiplier;
    return out;
}

} // namespace quillon::pp
