// The gameplay scene frame by frame at 60 fps: the CPU time of Scene::draw at 1920x1080 over the
// whole of Renatus (a typical map) and over the Marathon's busiest minute (dense), as median,
// p95 and maximum, with the built-in skin and, for Renatus, with a skin folder whose number
// fonts the HUD draws; the busiest minute of the Marathon (6503 objects) beside the busiest
// minute of Renatus (a map of about three minutes) in one run, whose ratio shows whether a
// frame's cost grows with the length of the map; and the GPU time of one scene frame on the
// off-screen renderer (llvmpipe in CI) at 1280x720 and 1920x1080, one sample per pixel as the
// controller runs the renderer.

#include "bench/fixture_model.hpp"
#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/render/surface_renderer.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/skin/skin.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr const char* renatus_map = "ppy-osu/osu.Game.Tests/Resources/Soleily - Renatus (Gamu) [Insane].osu";
constexpr double frame_ms = 1000.0 / 60.0;

const GameModel* model_of(const char* relative) { return bench::fixture_model(relative); }

// A background with some structure, drawn here: the benchmark must not depend on a map's image.
RgbaImage bench_background() {
    RgbaImage image{std::vector<std::uint8_t>(1920 * 1080 * 4), 1920, 1080};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        const std::size_t p = i / 4;
        image.rgba[i] = static_cast<std::uint8_t>(p % 1920 / 8);
        image.rgba[i + 1] = static_cast<std::uint8_t>(p / 1920 / 5);
        image.rgba[i + 2] = 140;
        image.rgba[i + 3] = 255;
    }
    return image;
}

const TextureAtlas* atlas_for(std::uint32_t w, std::uint32_t h) {
    static std::map<std::pair<std::uint32_t, std::uint32_t>, std::optional<TextureAtlas>> atlases;
    auto& slot = atlases[{w, h}];
    if (!slot) {
        NoSkinTextures skin;
        auto atlas = build_atlas(bench_background(), true, static_cast<float>(w) / h, std::nullopt, skin, 8192,
                                 std::nullopt);
        if (!atlas) return nullptr;
        slot = std::move(*atlas);
    }
    return &*slot;
}

scene::Scene renderer_scene(const GameModel& model, std::uint32_t w, std::uint32_t h) {
    scene::Scene s(model, w, h);
    s.hud.switches.hit_error_meter = false;
    s.hud.switches.aim_graph = false;
    s.background_loaded = true;
    s.background_opacity = 0.7f;
    return s;
}

// A skin folder of the fixtures and its atlas at 1920x1080, loaded once.
struct SkinAndAtlas {
    skin::Skin skin;
    TextureAtlas atlas;
};
const SkinAndAtlas* folder_skin(const char* relative) {
    static std::map<std::string, std::optional<SkinAndAtlas>> skins;
    auto& slot = skins[relative];
    if (!slot) {
        auto loaded = skin::load_skin(std::filesystem::path(LUMO_FIXTURES_DIR) / relative);
        if (!loaded) return nullptr;
        auto atlas = build_atlas(bench_background(), true, 1920.0f / 1080, std::nullopt, *loaded, 8192, std::nullopt);
        if (!atlas) return nullptr;
        slot = SkinAndAtlas{std::move(*loaded), std::move(*atlas)};
    }
    return &*slot;
}

// Every frame from `from` to `to` at 60 fps through a fresh scene; each Scene::draw timed. With
// a skin folder the scene draws its images and the HUD its number fonts; with `ripples` the
// cursor's click ripples are on as well (its trail always is).
void BM_SceneDraw(benchmark::State& state, const char* map, double from, double to, const char* skin_folder = nullptr,
                  bool ripples = false) {
    const GameModel* model = model_of(map);
    const SkinAndAtlas* folder = skin_folder ? folder_skin(skin_folder) : nullptr;
    const TextureAtlas* atlas = folder ? &folder->atlas : atlas_for(1920, 1080);
    if (!model || !atlas || (skin_folder && !folder)) {
        state.SkipWithError("fixture or atlas missing");
        return;
    }
    const double end = to > 0 ? to : (model->objects.empty() ? 0.0 : model->objects.back().end_time + 1000.0);
    const skin::Skin builtin;
    const skin::Skin& skin = folder ? folder->skin : builtin;
    std::vector<double> times;
    DrawBatch batch;
    for (auto _ : state) {
        scene::Scene s = renderer_scene(*model, 1920, 1080);
        s.cursor_ripples = ripples;
        times.clear();
        for (double t = from; t < end; t += frame_ms) {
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
    std::sort(times.begin(), times.end());
    if (times.empty()) return;
    state.counters["frames"] = static_cast<double>(times.size());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["p95_us"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    state.counters["max_us"] = times.back();
}

// The start of the minute in which the most objects start.
double busiest_minute(const GameModel& model) {
    std::size_t best = 0, best_count = 0;
    for (std::size_t i = 0, j = 0; i < model.objects.size(); ++i) {
        while (j < model.objects.size() && model.objects[j].start_time < model.objects[i].start_time + 60000.0) ++j;
        if (j - i > best_count) {
            best_count = j - i;
            best = i;
        }
    }
    return model.objects.empty() ? 0.0 : model.objects[best].start_time;
}

// The median Scene::draw time in microseconds over every frame of [from, from + 60 s) at 60 fps,
// through a fresh scene.
double minute_median_us(const GameModel& model, const TextureAtlas& atlas, double from) {
    const skin::Skin skin;
    scene::Scene s = renderer_scene(model, 1920, 1080);
    std::vector<double> times;
    DrawBatch batch;
    for (double t = from; t < from + 60000.0; t += frame_ms) {
        const double clock = static_cast<double>(static_cast<float>(t));
        Snapshot snapshot = model.snapshot_at(clock).value_or(Snapshot{});
        snapshot.time = clock;
        batch.clear();
        const auto start = Clock::now();
        s.draw(model, {atlas, skin}, snapshot, batch);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        batch.end_segment();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The Marathon's busiest minute and Renatus's, drawn in turn five times each: the least median
// of each and their ratio.
void BM_MarathonMinuteAgainstThreeMinuteMap(benchmark::State& state) {
    const GameModel* marathon = model_of(bench::marathon_map);
    const GameModel* renatus = model_of(renatus_map);
    const TextureAtlas* atlas = atlas_for(1920, 1080);
    if (!marathon || !renatus || !atlas || marathon->objects.empty() || renatus->objects.empty()) {
        state.SkipWithError("fixture or atlas missing");
        return;
    }
    const double marathon_from = busiest_minute(*marathon), renatus_from = busiest_minute(*renatus);
    double marathon_us = 1e300, renatus_us = 1e300;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            marathon_us = std::min(marathon_us, minute_median_us(*marathon, *atlas, marathon_from));
            renatus_us = std::min(renatus_us, minute_median_us(*renatus, *atlas, renatus_from));
        }
    }
    state.counters["marathon_objects"] = static_cast<double>(marathon->objects.size());
    state.counters["marathon_median_us"] = marathon_us;
    state.counters["renatus_objects"] = static_cast<double>(renatus->objects.size());
    state.counters["renatus_median_us"] = renatus_us;
    state.counters["ratio"] = marathon_us / renatus_us;
}

// One scene frame of the Marathon's busiest minute, drawn, presented and waited for.
void BM_SceneGpu(benchmark::State& state, std::uint32_t w, std::uint32_t h) {
    setenv("NO_MSAA", "1", 1);
    const GameModel* model = model_of(bench::marathon_map);
    const TextureAtlas* atlas = atlas_for(w, h);
    auto surface = lumo::gpu::OffscreenSurface::create();
    if (!model || !atlas || !surface) {
        state.SkipWithError("fixture, atlas or off-screen renderer missing");
        return;
    }
    lumo::gpu::OffscreenSurface* offscreen = surface->get();
    auto renderer = SurfaceRenderer::create(w, h, *atlas, std::move(*surface));
    if (!renderer) {
        state.SkipWithError(renderer.error().message().c_str());
        return;
    }
    (*renderer)->resize(w, h);
    const skin::Skin skin;
    scene::Scene s = renderer_scene(*model, w, h);
    DrawBatch batch;
    Snapshot snapshot = model->snapshot_at(581000).value_or(Snapshot{});
    snapshot.time = 581000;
    s.draw(*model, {*atlas, skin}, snapshot, batch);
    batch.end_segment();
    (*renderer)->present(batch, {0, 0, 0, 1});  // compiles the driver's shader variants
    offscreen->finish();
    for (auto _ : state) {
        benchmark::DoNotOptimize((*renderer)->present(batch, {0, 0, 0, 1}));
        offscreen->finish();
    }
    state.counters["quads"] = static_cast<double>(batch.vertices.size() / 4);
    unsetenv("NO_MSAA");
}

BENCHMARK_CAPTURE(BM_SceneDraw, renatus, renatus_map, 0.0, 0.0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SceneDraw, renatus_julians_skin, renatus_map, 0.0, 0.0, "Natic-osu/Skins/~Julian's-Custom-Skin~")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SceneDraw, marathon_busiest_minute, bench::marathon_map, 551000.0, 611000.0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SceneDraw, renatus_ripples, renatus_map, 0.0, 0.0, nullptr, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SceneDraw, marathon_busiest_minute_ripples, bench::marathon_map, 551000.0, 611000.0, nullptr, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_MarathonMinuteAgainstThreeMinuteMap)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SceneGpu, gpu_1280x720, 1280, 720)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SceneGpu, gpu_1920x1080, 1920, 1080)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
