// The logger's costs: a refused record must cost only the prefix test (its message is never
// formatted), a passing one one formatting of the line.

#include "src/logging/log_filter.hpp"
#include "src/logging/log_line.hpp"
#include "src/logging/logger.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_RefusedRecord(benchmark::State& state) {
    lumo::logging::Logger logger;
    lumo::log::set_sink(&logger);
    int i = 0;
    for (auto _ : state) lumo::log::debug("lumo::wall", "[render] frame {} took {} ms", ++i, 16.7);
    lumo::log::set_sink(nullptr);
}
BENCHMARK(BM_RefusedRecord);

void BM_FilterTargets(benchmark::State& state) {
    const char* targets[] = {"lumo::wall", "gpu::gles", "pellory::engine", "dornlet::table", "other::crate"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lumo::logging::passes(lumo::log::Level::Info, targets[i++ % 5], std::nullopt));
    }
}
BENCHMARK(BM_FilterTargets);

void BM_FormatLine(benchmark::State& state) {
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lumo::logging::format_line(lumo::log::Level::Info, "lumo::wall", "[load] 谱面已加载: Artist - Title [Insane]", now));
    }
}
BENCHMARK(BM_FormatLine);

} // namespace

BENCHMARK_MAIN();
