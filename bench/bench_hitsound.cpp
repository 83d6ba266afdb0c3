// The hitsound schedule and the loops of a real map's automatic play.

#include "quillon/game/game_model.hpp"
#include "quillon/hitsound/loops.hpp"
#include "quillon/hitsound/schedule.hpp"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

// Loads one map's model on the first call and shares it between two benchmarks; a failed load is
// kept as an empty optional, so it is not tried again and both benchmarks skip. The first times
// building the schedule and the loops together. The second builds the loops beforehand and times
// only the parameter lookup for one moment of a loop.
const std::optional<quillon::GameModel>& model() {
    static const std::optional<quillon::GameModel> built = []() -> std::optional<quillon::GameModel> {
        auto m = quillon::GameModel::load(std::string(LUMO_FIXTURES_DIR) +
                                              "/ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps/801165.osu",
                                          0, false, false);
        if (!m) return std::nullopt;
        return std::move(*m);
    }();
    return built;
}

void BM_ScheduleAndLoops(benchmark::State& state) {
    const auto& m = model();
    if (!m) {
        state.SkipWithError("801165.osu missing or unreadable");
        return;
    }
    const quillon::hitsound::BeatmapSamples samples{m->sample_points, m->hit_samples};
    for (auto _ : state) {
        auto schedule = quillon::hitsound::build_schedule(*m, samples);
        auto loops = quillon::hitsound::build_loops(*m, samples);
        benchmark::DoNotOptimize(schedule);
        benchmark::DoNotOptimize(loops);
    }
}
BENCHMARK(BM_ScheduleAndLoops)->Unit(benchmark::kMillisecond);

void BM_LoopParams(benchmark::State& state) {
    const auto& m = model();
    if (!m) {
        state.SkipWithError("801165.osu missing or unreadable");
        return;
    }
    const auto loops = quillon::hitsound::build_loops(*m, {m->sample_points, m->hit_samples});
    // An empty list must stop here, since the index below is taken modulo its size.
    if (loops.empty()) {
        state.SkipWithError("no loops");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // Takes the loops in turn: with three of them, i = 0 to 5 visits 0, 1, 2, 0, 1, 2.
        const auto& loop = loops[i++ % loops.size()];
        // The middle of the first span: 1000 to 1400 gives 1200. Each loop must have at least one
        // span, as front() needs one.
        const double t = (loop.spans.front().first + loop.spans.front().second) / 2;
        benchmark::DoNotOptimize(quillon::hitsound::loop_params(loop, 0, t, true, *m));
    }
}
BENCHMARK(BM_LoopParams);

} // namespace

BENCHMARK_MAIN();
