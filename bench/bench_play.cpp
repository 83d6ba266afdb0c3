// The whole automatic play (autoplay, judge, snapshots) on a 5-minute map and on the marathon.

#include "bench/fixture_text.hpp"
#include "pellory/judge.hpp"
#include "quillon/autoplay.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/process.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Parses and processes a map once, then repeatedly generates automatic input frames for it, runs a
// judge over them and sizes the snapshots left behind. A map that can't be read or processed comes
// back as nullopt, which play turns into a benchmark error before the timed loop.
std::optional<tarnwick::ProcessedBeatmap> load(const std::string& relative) {
    auto map = tarnwick::parse_beatmap(bench::fixture_text(relative));
    if (!map) return std::nullopt;
    auto processed = tarnwick::process_beatmap(*map, map->difficulty, false);
    if (!processed) return std::nullopt;
    return std::move(*processed);
}

// Counts reserved capacity, not used size, because that is the memory the vectors hold: the
// snapshot array itself plus each snapshot's slider and spinner arrays. The Judge object is not
// included.
std::size_t snapshot_bytes(const pellory::Judge& judge) {
    std::size_t bytes = judge.snapshots.capacity() * sizeof(pellory::Snapshot);
    for (const auto& s : judge.snapshots) {
        bytes += s.sliders.capacity() * sizeof(pellory::SnapshotSlider) +
                 s.spinners.capacity() * sizeof(pellory::SnapshotSpinner);
    }
    return bytes;
}

void play(benchmark::State& state, const std::string& relative) {
    const auto map = load(relative);
    if (!map) {
        state.SkipWithError("fixture missing");
        return;
    }
    const auto mods = tarnwick::check_replay_mods(0);
    std::size_t bytes = 0;
    std::size_t snapshots = 0;
    for (auto _ : state) {
        // The judge takes its map by move, so each pass needs its own copy; the copying is part of
        // the measured time.
        auto copy = *map;
        // An empty map has no first object to read, hence the 0.
        const double preempt = copy.hit_objects.empty() ? 0.0 : copy.hit_objects.front().preempt;
        // The frames have to be generated before the next step moves the objects away.
        auto frames = quillon::autoplay::generate(copy.hit_objects, preempt);
        auto judge = pellory::Judge::create(std::move(copy), mods);
        auto ran = judge->run(frames);
        benchmark::DoNotOptimize(ran);
        // Overwritten on each pass, so the counters describe the last one.
        bytes = snapshot_bytes(*judge);
        snapshots = judge->snapshots.size();
    }
    state.counters["snapshots"] = static_cast<double>(snapshots);
    state.counters["snapshot_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_Play801165(benchmark::State& state) {
    play(state, "ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps/801165.osu");
}
BENCHMARK(BM_Play801165)->Unit(benchmark::kMillisecond);

void BM_PlayMarathon(benchmark::State& state) {
    play(state, bench::marathon_map);
}
BENCHMARK(BM_PlayMarathon)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
