#pragma once
// What the controller benches share: the fake renderer built beside them, and the median and
// 99th percentile of a run of timings, as counters and as a printed line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace bench {

inline std::filesystem::path fake_renderer() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumo-fake-renderer";
}

inline void report(benchmark::State& state, std::vector<double> micros, const char* what) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    std::printf("%s: median %.2f us, p99 %.2f us over %zu runs\n", what, median, p99, micros.size());
}

} // namespace bench
