// settings.json read and written whole: the cost of one settings change (save) and of the start
// (load), with a playlist of 500 entries.

#include "src/settings/settings.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

lumo::Settings with_playlist(std::size_t entries) {
    lumo::Settings s;
    for (std::size_t i = 0; i < entries; ++i) {
        s.playlist.push_back({fmt::format("{:032x}", i * 2654435761u), fmt::format("{:064x}", i), 64,
                              fmt::format("Title number {}", i), "Artist", 183456.0 + static_cast<double>(i)});
    }
    return s;
}

void BM_WritePretty(benchmark::State& state) {
    const auto s = with_playlist(500);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = s.to_pretty();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WritePretty);

void BM_Read(benchmark::State& state) {
    const auto text = with_playlist(500).to_pretty();
    for (auto _ : state) benchmark::DoNotOptimize(lumo::Settings::deserialize(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read);

} // namespace

BENCHMARK_MAIN();
