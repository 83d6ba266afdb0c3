// Reading the largest real map (a v9 marathon of 6503 objects) beside the floor of any reader:
// one pass over the same text that only finds the line ends.

#include "bench/fixture_text.hpp"
#include "tarnwick/beatmap.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string& marathon() {
    static const std::string text = bench::fixture_text(bench::marathon_map);
    return text;
}

bool have_marathon(benchmark::State& state) {
    if (!marathon().empty()) return true;
    state.SkipWithError("marathon fixture missing");
    return false;
}

void BM_ParseBeatmap(benchmark::State& state) {
    if (!have_marathon(state)) return;
    for (auto _ : state) {
        auto map = tarnwick::parse_beatmap(marathon());
        benchmark::DoNotOptimize(map);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * marathon().size()));
}
BENCHMARK(BM_ParseBeatmap)->Unit(benchmark::kMillisecond);

void BM_ScanLineEnds(benchmark::State& state) {
    if (!have_marathon(state)) return;
    const std::string& text = marathon();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanLineEnds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
