// Writing and reading a load command whose manifest lists 500 files, the largest line the
// controller sends. Prints lines per second.

#include "src/protocol/command.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

namespace {

// Builds one large load command and times turning it into text, reading it back, and the two
// together. The command is made before each loop, so only the conversion counts. The rates are
// lines per second, and bytes per second where one direction is measured alone.
lumo::Command big_load() {
    lumo::LoadCommand load{
        .path = "/home/user/.local/share/osu/files/3/3f/3f2a9c1d7e4b5a6c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c",
        .speed = 1.5f,
        .manifest = std::vector<lumo::VFile>{},
        .mods = 72,
        .monitor = std::vector<std::int32_t>{0, 0, 2560, 1440},
    };
    for (int i = 0; i < 500; ++i) {
        // The names spread over seven layer folders. For i = 300 the name is "sb/layer
        // 6/sprite_300.png" and the folders are 2c/34, from 300 % 256 = 44 and 2100 % 256 = 52.
        // The unsigned product wraps without overflow trouble.
        load.manifest->push_back({fmt::format("sb/layer {}/sprite_{}.png", i % 7, i),
                                  fmt::format("/home/user/.local/share/osu/files/{:02x}/{:02x}/{:064x}", i % 256,
                                              (i * 7) % 256, static_cast<unsigned>(i) * 2654435761u)});
    }
    return load;
}

void count_lines(benchmark::State& state) {
    // kIsRate divides the count by the elapsed time; one iteration handles one line.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_WriteLoad(benchmark::State& state) {
    const auto command = big_load();
    std::string line;
    for (auto _ : state) {
        // Each pass starts from an empty string, so the size read after the loop is that of one
        // line.
        line.clear();
        benchmark::DoNotOptimize(command.serialize(line));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
    count_lines(state);
}

void BM_ReadLoad(benchmark::State& state) {
    // Written once ahead of the loop; each pass reads the same text.
    std::string line;
    (void)big_load().serialize(line);
    for (auto _ : state) benchmark::DoNotOptimize(lumo::Command::deserialize(line));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
    count_lines(state);
}

void BM_WriteThenReadLoad(benchmark::State& state) {
    const auto command = big_load();
    std::string line;
    for (auto _ : state) {
        line.clear();
        (void)command.serialize(line);
        benchmark::DoNotOptimize(lumo::Command::deserialize(line));
    }
    count_lines(state);
}

BENCHMARK(BM_WriteLoad);
BENCHMARK(BM_ReadLoad);
BENCHMARK(BM_WriteThenReadLoad);

} // namespace

BENCHMARK_MAIN();
