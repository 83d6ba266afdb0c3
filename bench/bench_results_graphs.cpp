// The results' right column and the HUD's hit-error meter with the live aim graph: the CPU time
// of one right column at 1920x1080 for Renatus (a typical map) and 801165.osu (a long map with a
// dense difficulty graph and 1612 judgement records), and the CPU time of Scene::draw over the
// whole of Renatus at 60 fps with the meter and the aim graph on, as median, p95 and maximum
// (compare with bench_scene's renatus figures, where both are off).

#include "bench/fixture_model.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/results/right_column.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/skin/skin.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr const char* renatus_map = "ppy-osu/osu.Game.Tests/Resources/Soleily - Renatus (Gamu) [Insane].osu";
constexpr const char* long_map = "ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps/801165.osu";
constexpr double frame_ms = 1000.0 / 60.0;

const GameModel* model_of(const char* relative) { return bench::fixture_model(relative); }

const TextureAtlas* atlas_1080p() {
    static std::optional<TextureAtlas> atlas;
    if (!atlas) {
        NoSkinTextures skin;
        auto built = build_atlas(std::nullopt, true, 1920.0f / 1080, std::nullopt, skin, 8192, std::nullopt);
        if (!built) return nullptr;
        atlas = std::move(*built);
    }
    return &*atlas;
}

void report(benchmark::State& state, std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    if (times.empty()) return;
    state.counters["frames"] = static_cast<double>(times.size());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["p95_us"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    state.counters["max_us"] = times.back();
}

void BM_RightColumn(benchmark::State& state, const char* map) {
    const GameModel* model = model_of(map);
    const TextureAtlas* atlas = atlas_1080p();
    if (!model || !atlas) {
        state.SkipWithError("fixture or atlas missing");
        return;
    }
    const float s = std::min(1920.0f / 1024, 1080.0f / 768);
    DrawBatch batch;
    std::vector<double> times;
    for (auto _ : state) {
        batch.clear();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(results::draw_right_column({*atlas, batch, s}, *model, 1920.0f / s));
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        batch.end_segment();
    }
    state.counters["quads"] = static_cast<double>(batch.vertices.size() / 4);
    report(state, times);
}

void BM_MeterAndAimGraph(benchmark::State& state) {
    const GameModel* model = model_of(renatus_map);
    const TextureAtlas* atlas = atlas_1080p();
    if (!model || !atlas) {
        state.SkipWithError("fixture or atlas missing");
        return;
    }
    const skin::Skin skin;
    const double end = model->objects.empty() ? 0.0 : model->objects.back().end_time;
    std::vector<double> times;
    DrawBatch batch;
    for (auto _ : state) {
        scene::Scene s(*model, 1920, 1080);
        s.hud.switches.hit_error_meter = true;
        s.hud.switches.aim_graph = true;
        times.clear();
        for (double t = 0; t < end; t += frame_ms) {
            const double clock = static_cast<double>(static_cast<float>(t));
            Snapshot snapshot = model->snapshot_at(clock).value_or(Snapshot{});
            snapshot.time = clock;
            batch.clear();
            const auto start = Clock::now();
            s.draw(*model, {*atlas, skin}, snapshot, batch);
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            batch.end_segment();
        }
    }
    report(state, times);
}

BENCHMARK_CAPTURE(BM_RightColumn, renatus, renatus_map)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK_CAPTURE(BM_RightColumn, long_801165, long_map)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_MeterAndAimGraph)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
