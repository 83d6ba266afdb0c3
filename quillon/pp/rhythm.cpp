// Rhythm complexity: a multiplier on the speed strain for changes of tempo among the recent
// objects, grouped into "islands" of equal spacing.

#include "quillon/pp/curves.hpp"
#include "quillon/pp/skills.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

namespace quillon::pp {
namespace {

constexpr int history_time_max = 5 * 1000;
constexpr int history_objects_max = 32;
constexpr double rhythm_overall_multiplier = 1.0;
constexpr double rhythm_ratio_multiplier = 15.0;
// Keeps the ratios of deltas finite for objects at the same time.
constexpr double min_rhythm_delta = 1e-7;

// A run of objects at one spacing (the spacing in whole ms, and how many deltas it holds).
struct Island {
    double epsilon = 0;
    int delta = INT_MAX;
    int delta_count = 0;

    static Island start(int delta, double epsilon) {
        return {epsilon, std::max(delta, static_cast<int>(min_delta_time)), 1};
    }
    void add_delta(int d) {
        if (delta == INT_MAX) delta = std::max(d, static_cast<int>(min_delta_time));
        ++delta_count;
    }
    [[nodiscard]] bool similar_polarity(const Island& other) const {
        return delta_count % 2 == other.delta_count % 2;
    }
    [[nodiscard]] bool same(const Island& other) const {
        return std::abs(static_cast<double>(delta) - static_cast<double>(other.delta)) < epsilon &&
               delta_count == other.delta_count;
    }
};

} // namespace

double Speed::rhythm(const DifficultyObjects& objects, const DifficultyObject& current) {
    if (current.kind == ObjectKind::Spinner) return 0;

    double complexity_sum = 0;
    const double epsilon = current.hit_window_great * 0.3;
    Island island{epsilon};
    Island previous_island{epsilon};
    // Each island holds at least one delta of the at most 32 in the history.
    std::array<std::pair<Island, int>, history_objects_max> island_counts;
    std::size_t islands = 0;

    double start_ratio = 0;  // of the island's start, to reward tighter rhythms
    bool first_delta_switch = false;

    const int historical = std::min(static_cast<int>(current.index), history_objects_max);
    int rhythm_start = 0;
    while (rhythm_start < historical - 2 &&
           current.start_time - objects.previous(current, rhythm_start)->start_time < history_time_max)
        ++rhythm_start;

    const DifficultyObject* prev = objects.previous(current, rhythm_start);
    const DifficultyObject* last = objects.previous(current, rhythm_start + 1);

    // From the oldest object of the history towards the current one.
    for (int i = rhythm_start; i > 0; --i) {
        const DifficultyObject* obj = objects.previous(current, i - 1);

        const double time_decay = (history_time_max - (current.start_time - obj->start_time)) / history_time_max;
        const double note_decay = static_cast<double>(historical - i) / historical;
        const double historical_decay = std::min(note_decay, time_decay);

        // The deltas themselves, not the strain times: under the 25 ms floor a change of spacing
        // among objects closer than that would not count. Islands still floor what they keep.
        const double current_delta = std::max(obj->delta_time, min_rhythm_delta);
        const double prev_delta = std::max(prev->delta_time, min_rhythm_delta);
        const double last_delta = std::max(last->delta_time, min_rhythm_delta);

        // Deltas that are multiples of each other (100 and 200) are an easy change.
        const double delta_difference = std::max(prev_delta, current_delta) / std::min(prev_delta, current_delta);
        const double fraction = delta_difference - std::trunc(delta_difference);
        const double current_ratio = 1.0 + rhythm_ratio_multiplier * std::min(0.5, curve::smoothstep_bell(fraction));
        // Too big a change is no rhythm any more.
        const double difference_multiplier = std::clamp(2.0 - delta_difference / 8.0, 0.0, 1.0);
        const double window_penalty =
            std::min(1.0, std::max(0.0, std::abs(prev_delta - current_delta) - epsilon) / epsilon);

        double effective_ratio = window_penalty * current_ratio * difference_multiplier;

        if (first_delta_switch) {
            if (std::abs(prev_delta - current_delta) < epsilon) {
                island.add_delta(static_cast<int>(current_delta));
            } else {
                // Into a slider the timing window is lenient; out of one the change is easier.
                if (obj->kind == ObjectKind::Slider) effective_ratio *= 0.125;
                if (prev->kind == ObjectKind::Slider) effective_ratio *= 0.3;
                // Repeated island polarity (2 -> 4, 3 -> 5).
                if (island.similar_polarity(previous_island)) effective_ratio *= 0.5;
                // The speed-up happened a note ago (1/1 -> 1/2 -> 1/4).
                if (last_delta > prev_delta + epsilon && prev_delta > current_delta + epsilon) effective_ratio *= 0.125;
                // Repeated island size (triplet -> triplet).
                if (previous_island.delta_count == island.delta_count) effective_ratio *= 0.5;

                const auto islands_end = island_counts.begin() + static_cast<std::ptrdiff_t>(islands);
                auto found = std::find_if(island_counts.begin(), islands_end,
                                          [&](const auto& entry) { return entry.first.same(island); });
                if (found != islands_end) {
                    // Only islands following each other count as repeats.
                    if (previous_island.same(island)) ++found->second;
                    const double power = curve::logistic(island.delta, 58.33, 0.24, 2.75);
                    effective_ratio *= std::min(3.0 / found->second, std::pow(1.0 / found->second, power));
                } else if (islands < island_counts.size()) {
                    island_counts[islands++] = {island, 1};
                }

                // A pair that can be double-tapped is no rhythm to read.
                const double doubletapness = DifficultyObjects::doubletapness(*prev, obj);
                effective_ratio *= 1 - doubletapness * 0.75;

                complexity_sum += std::sqrt(effective_ratio * start_ratio) * historical_decay;
                start_ratio = effective_ratio;
                previous_island = island;

                // Slowing down ends the count; speeding up keeps counting island sizes.
                if (prev_delta + epsilon < current_delta) first_delta_switch = false;
                island = Island::start(static_cast<int>(current_delta), epsilon);
            }
        } else if (prev_delta > current_delta + epsilon) {
            // Speeding up: count the island until the speed changes again.
            first_delta_switch = true;
            if (obj->kind == ObjectKind::Slider) effective_ratio *= 0.6;
            if (prev->kind == ObjectKind::Slider) effective_ratio *= 0.6;
            start_ratio = effective_ratio;
            island = Island::start(static_cast<int>(current_delta), epsilon);
        }

        last = prev;
        prev = obj;
    }

    double difficulty = std::sqrt(4 + complexity_sum * rhythm_overall_multiplier) / 2.0;
    difficulty *= 1 - DifficultyObjects::doubletapness(current, objects.next(current, 0));
    return difficulty;
}

} // namespace quillon::pp
