// Reading the largest real map (a v9 marathon of 6503 objects) beside the floor of any reader:
// one pass over the same text that only finds the line ends; and the two with reading and
// processing in one run.

#include "bench/fixture_text.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/process.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Loads the map text once into a function-local static and lends it to three benchmarks: parsing
// it, finding its newlines with memchr, and timing both beside parse-plus-process in a single run.
// have_marathon must come first in each: it triggers the load before the timed loop and ends the
// benchmark with an error when the text is empty. The first two report throughput over the same
// byte count, so their rates compare directly.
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
        // memchr gets the distance left to the end, and stepping past each hit keeps the next
        // search from finding the same newline. After a final newline that distance is 0 and the
        // result is null, which ends the loop. Text after the last newline is not counted: "a\nb"
        // gives 1.
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanLineEnds)->Unit(benchmark::kMillisecond);

// The three in turn, twenty times each in one run: the least time of each, reading over the
// scan, and reading and processing together.
void BM_ReadAndProcessAgainstTheScan(benchmark::State& state) {
    if (!have_marathon(state)) return;
    const std::string& text = marathon();
    using Clock = std::chrono::steady_clock;
    auto ms_since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // Start values far above a real time, so the first run replaces each of them.
    double scan_ms = 1e300, read_ms = 1e300, both_ms = 1e300;
    for (auto _ : state) {
        // The benchmark is registered with one iteration, so these twenty rounds are the whole
        // sample. Interleaving the three measurements spreads a slow spell of the machine over all
        // of them.
        for (int run = 0; run < 20; ++run) {
            auto start = Clock::now();
            std::size_t lines = 0;
            for (const char* p = text.data(); (p = static_cast<const char*>(
                                                   std::memchr(p, '\n', static_cast<std::size_t>(text.data() + text.size() - p))));
                 ++p)
                ++lines;
            benchmark::DoNotOptimize(lines);
            scan_ms = std::min(scan_ms, ms_since(start));
            start = Clock::now();
            // The parsed map lives until the end of the round, so its destruction falls in none of
            // the three times.
            auto map = tarnwick::parse_beatmap(text);
            benchmark::DoNotOptimize(map);
            read_ms = std::min(read_ms, ms_since(start));
            if (!map) return state.SkipWithError("marathon unreadable");
            // The combined time covers a second parse from the text, so it is measured directly
            // and is not read_ms plus a processing time.
            start = Clock::now();
            auto again = tarnwick::parse_beatmap(text);
            auto processed = tarnwick::process_beatmap(*again, again->difficulty, false);
            benchmark::DoNotOptimize(processed);
            both_ms = std::min(both_ms, ms_since(start));
        }
    }
    state.counters["scan_ms"] = scan_ms;
    state.counters["read_ms"] = read_ms;
    state.counters["read_over_scan"] = read_ms / scan_ms;
    state.counters["read_and_process_ms"] = both_ms;
}
BENCHMARK(BM_ReadAndProcessAgainstTheScan)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
