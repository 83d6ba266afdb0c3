// Star rating and live performance of a whole automatic play of 801165.osu, as the game model
// asks for them: the map read and processed once, then one pass of the calculator; beside it
// the star rating alone, and the two in one run with their ratio.

#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/difficulty.hpp"
#include "quillon/pp/play_rating.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace quillon::pp;

std::string read_map() {
    std::ifstream in(std::string(LUMO_FIXTURES_DIR) +
                     "/ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps/801165.osu");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The judgements of an all-great play, object by object.
std::vector<LiveEvent> autoplay(const DifficultyInput& map) {
    std::vector<LiveEvent> events;
    std::uint32_t combo = 0;
    for (std::size_t i = 0; i < map.objects.size(); ++i) {
        const ObjectInput& o = map.objects[i];
        if (o.kind != ObjectKind::Slider) {
            events.push_back({o.kind == ObjectKind::Circle ? "circle" : "spinner", o.start_time, i, ++combo, 5});
            continue;
        }
        for (const auto& n : o.slider.nested) {
            const bool head = n.kind == NestedKind::Head;
            const bool tail = n.kind == NestedKind::Tail;
            events.push_back({head ? "head" : tail ? "tail" : "tick1", n.time, i, ++combo,
                              static_cast<std::uint8_t>(head ? 5 : tail ? 11 : 8)});
        }
        events.push_back({"slider", o.end_time, i, combo, 15});
    }
    return events;
}

void BM_StarsAndGradualPp(benchmark::State& state) {
    const auto input = difficulty_input(read_map(), 0);
    if (!input) {
        state.SkipWithError("801165.osu not readable");
        return;
    }
    const std::vector<LiveEvent> events = autoplay(*input);
    for (auto _ : state) {
        const PlayRating rating = rate_play(*input, input->objects.size(), events);
        benchmark::DoNotOptimize(rating.live.timeline.data());
    }
    const PlayRating rating = rate_play(*input, input->objects.size(), events);
    state.counters["objects"] = static_cast<double>(input->objects.size());
    state.SetLabel("stars " + std::to_string(rating.difficulty.star_rating) + ", pp " +
                   std::to_string(rating.live.timeline.back().second));
}
BENCHMARK(BM_StarsAndGradualPp)->Unit(benchmark::kMillisecond);

// Both in turn, five times each in one run: the least time of each and their ratio, the cost of
// the performance along the play over the star rating alone.
void BM_GradualAgainstStars(benchmark::State& state) {
    const auto input = difficulty_input(read_map(), 0);
    if (!input) {
        state.SkipWithError("801165.osu not readable");
        return;
    }
    const std::vector<LiveEvent> events = autoplay(*input);
    using Clock = std::chrono::steady_clock;
    auto ms_since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    double gradual_ms = 1e300, stars_ms = 1e300;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            auto start = Clock::now();
            const PlayRating rating = rate_play(*input, input->objects.size(), events);
            benchmark::DoNotOptimize(rating.live.timeline.data());
            gradual_ms = std::min(gradual_ms, ms_since(start));
            start = Clock::now();
            benchmark::DoNotOptimize(calculate_difficulty(*input).star_rating);
            stars_ms = std::min(stars_ms, ms_since(start));
        }
    }
    state.counters["stars_and_gradual_ms"] = gradual_ms;
    state.counters["stars_ms"] = stars_ms;
    state.counters["ratio"] = gradual_ms / stars_ms;
}
BENCHMARK(BM_GradualAgainstStars)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole-map star rating alone, for comparison.
void BM_Stars(benchmark::State& state) {
    const auto input = difficulty_input(read_map(), 0);
    if (!input) {
        state.SkipWithError("801165.osu not readable");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(calculate_difficulty(*input).star_rating);
}
BENCHMARK(BM_Stars)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
