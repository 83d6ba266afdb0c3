// The playlist at the size of a whole library added at once: 10,000 entries. Restoring the saved
// list, 10,000 adds (each finding its set through the index), a shuffle, removing 5,000 entries
// in one batch, re-checking against a library of 10,000 sets, and the listing. Goal: restore,
// the adds and the shuffle each under 10 ms.

#include "src/playlist/playlist.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

constexpr std::size_t entries = 10000;

std::string set_id(std::size_t i) { return fmt::format("{:032x}", i * 2654435761u); }

std::vector<lumo::SavedTrack> saved_list() {
    std::vector<lumo::SavedTrack> list;
    for (std::size_t i = 0; i < entries; ++i) {
        list.push_back({set_id(i), fmt::format("{:064x}", i), 64, fmt::format("Title {}", i), "Artist", 183456.0});
    }
    return list;
}

lumo::Playlist full() {
    lumo::Playlist p(0x1234567);
    p.restore(saved_list(), lumo::PlayMode::list_order, 0);
    return p;
}

void BM_Restore(benchmark::State& state) {
    const auto list = saved_list();
    for (auto _ : state) {
        lumo::Playlist p(0x1234567);
        p.restore(list, lumo::PlayMode::random, 5000);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

void BM_AddTenThousand(benchmark::State& state) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < entries; ++i) ids.push_back(set_id(i));
    for (auto _ : state) {
        lumo::Playlist p(0x1234567);
        for (const auto& id : ids) p.add(id, std::nullopt, 0, "Title", "Artist", 1000.0);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_AddTenThousand)->Unit(benchmark::kMillisecond);

// 10,000 adds of sets already listed: each finds its entry through the index.
void BM_AddTenThousandListed(benchmark::State& state) {
    auto p = full();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < entries; ++i) ids.push_back(set_id(i));
    for (auto _ : state) {
        for (const auto& id : ids) p.add(id, std::nullopt, 8, "Title", "Artist", 1000.0);
    }
}
BENCHMARK(BM_AddTenThousandListed)->Unit(benchmark::kMillisecond);

void BM_Shuffle(benchmark::State& state) {
    auto p = full();
    for (auto _ : state) p.set_mode(lumo::PlayMode::random);
}
BENCHMARK(BM_Shuffle)->Unit(benchmark::kMillisecond);

void BM_RemoveBatchHalf(benchmark::State& state) {
    const auto base = full();
    std::vector<std::uint64_t> qids;
    for (std::size_t i = 0; i < entries; i += 2) qids.push_back(base.entries()[i].qid);
    for (auto _ : state) {
        state.PauseTiming();
        auto p = base;
        state.ResumeTiming();
        p.remove_batch(qids);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_RemoveBatchHalf)->Unit(benchmark::kMillisecond);

void BM_SyncWithLibrary(benchmark::State& state) {
    auto p = full();
    std::vector<lumo::LibrarySet> sets(entries);
    for (std::size_t i = 0; i < entries; ++i) sets[i].id = set_id(entries - 1 - i);
    for (auto _ : state) p.sync_with_library(sets);
}
BENCHMARK(BM_SyncWithLibrary)->Unit(benchmark::kMillisecond);

void BM_Snapshot(benchmark::State& state) {
    auto p = full();
    p.set_mode(lumo::PlayMode::random);
    for (auto _ : state) benchmark::DoNotOptimize(p.snapshot());
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
