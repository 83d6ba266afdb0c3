// Processing the largest real map (a v9 marathon of 6503 objects) beside reading it.

#include "bench/fixture_text.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/process.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times parsing the map text on its own, and processing an already parsed map with the last
// argument of process_beatmap false and then true. The two processing benchmarks parse once before
// their loops and reuse that map unchanged, so the difference between them is the cost of the
// flip.
const std::string& marathon() {
    static const std::string text = bench::fixture_text(bench::marathon_map);
    return text;
}

void BM_ReadMarathon(benchmark::State& state) {
    for (auto _ : state) {
        auto map = tarnwick::parse_beatmap(marathon());
        // Checked inside the loop because the parse itself is what is timed here; the processing
        // benchmarks can check once beforehand.
        if (!map) {
            state.SkipWithError("marathon fixture missing or unreadable");
            return;
        }
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_ReadMarathon)->Unit(benchmark::kMillisecond);

void BM_ProcessMarathon(benchmark::State& state) {
    const auto map = tarnwick::parse_beatmap(marathon());
    if (!map) {
        state.SkipWithError("marathon fixture missing or unreadable");
        return;
    }
    for (auto _ : state) {
        auto processed = tarnwick::process_beatmap(*map, map->difficulty, false);
        // Keeps the otherwise unused result from being optimized away together with the work that
        // made it.
        benchmark::DoNotOptimize(processed);
    }
}
BENCHMARK(BM_ProcessMarathon)->Unit(benchmark::kMillisecond);

// Under Hard Rock every slider path is built anew from the flipped control points.
void BM_ProcessMarathonFlipped(benchmark::State& state) {
    const auto map = tarnwick::parse_beatmap(marathon());
    if (!map) {
        state.SkipWithError("marathon fixture missing or unreadable");
        return;
    }
    for (auto _ : state) {
        // The difficulty is passed as the map has it, just as in the unflipped run; only the flag
        // differs.
        auto processed = tarnwick::process_beatmap(*map, map->difficulty, true);
        benchmark::DoNotOptimize(processed);
    }
}
BENCHMARK(BM_ProcessMarathonFlipped)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
