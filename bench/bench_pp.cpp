// Star rating and live performance of a whole automatic play of 801165.osu, as the game model
// asks for them: the map read and processed once, then one pass of the calculator.

#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/difficulty.hpp"
#include "quillon/pp/play_rating.hpp"

#include <benchmark/benchmark.h>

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
