// The results panel at 1920x1080: the CPU time of one panel (results::draw into a cleared
// batch, over the blurred backdrop) for Renatus and for a long map, and the GPU time of a whole
// panel frame (the faded-out play under the panel) on the off-screen renderer (llvmpipe in CI),
// one sample per pixel as the controller runs the renderer.

#include "bench/fixture_model.hpp"
#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/render/surface_renderer.hpp"
#include "quillon/results/panel.hpp"
#include "quillon/scene/results_schedule.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/skin/skin.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

using namespace quillon;

constexpr const char* renatus_map = "ppy-osu/osu.Game.Tests/Resources/Soleily - Renatus (Gamu) [Insane].osu";
constexpr const char* long_map = "ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps/801165.osu";
constexpr std::uint32_t width = 1920, height = 1080;

const GameModel* model_of(const char* relative) {
    GameModel* model = bench::fixture_model(relative);
    if (model) model->played_at = 638'000'000'000'000'000;  // the panel's last line as well
    return model;
}

// A background drawn here, so that the blurred backdrop is in the atlas.
const TextureAtlas* atlas() {
    static std::optional<TextureAtlas> slot;
    if (!slot) {
        RgbaImage image{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            const std::size_t p = i / 4;
            image.rgba[i] = static_cast<std::uint8_t>(p % width / 8);
            image.rgba[i + 1] = static_cast<std::uint8_t>(p / width / 5);
            image.rgba[i + 2] = 140;
            image.rgba[i + 3] = 255;
        }
        NoSkinTextures skin;
        auto built = build_atlas(std::move(image), true, static_cast<float>(width) / height, std::nullopt, skin, 8192,
                                 std::nullopt);
        if (!built) return nullptr;
        slot = std::move(*built);
    }
    return &*slot;
}

void BM_PanelCpu(benchmark::State& state, const char* map) {
    const GameModel* model = model_of(map);
    const TextureAtlas* a = atlas();
    if (!model || !a) {
        state.SkipWithError("fixture or atlas missing");
        return;
    }
    const scene::Placement p = scene::place_playfield(width, height);
    DrawBatch batch;
    results::ResultsCounts counts;
    for (auto _ : state) {
        batch.clear();
        counts = {};
        results::draw({*model, false, true, false}, *a, {p.width, p.height, p.scale}, batch, counts);
        benchmark::DoNotOptimize(batch.vertices.data());
    }
    state.counters["quads"] = static_cast<double>(batch.vertices.size() / 4);
}

// A whole frame of the panel, fully faded in, presented and waited for.
void BM_PanelGpu(benchmark::State& state, const char* map) {
    setenv("NO_MSAA", "1", 1);
    const GameModel* model = model_of(map);
    const TextureAtlas* a = atlas();
    auto surface = lumo::gpu::OffscreenSurface::create();
    const auto schedule = model ? scene::results_schedule(*model) : std::nullopt;
    if (!model || !a || !surface || !schedule) {
        state.SkipWithError("fixture, atlas or off-screen renderer missing");
        return;
    }
    lumo::gpu::OffscreenSurface* offscreen = surface->get();
    auto renderer = SurfaceRenderer::create(width, height, *a, std::move(*surface));
    if (!renderer) {
        state.SkipWithError(renderer.error().message().c_str());
        return;
    }
    (*renderer)->resize(width, height);
    const skin::Skin skin;
    scene::Scene s(*model, width, height);
    s.hud.switches.hit_error_meter = false;
    s.hud.switches.aim_graph = false;
    s.background_loaded = true;
    s.background_opacity = 0.7f;
    s.arm_results(schedule->at, 0, 0);
    DrawBatch batch;
    Snapshot snapshot = model->snapshot_at(schedule->at + 1000).value_or(Snapshot{});
    snapshot.time = schedule->at + 1000;
    s.draw(*model, {*a, skin}, snapshot, batch);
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

BENCHMARK_CAPTURE(BM_PanelCpu, renatus, renatus_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PanelCpu, long_map_801165, long_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PanelGpu, renatus, renatus_map)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_PanelGpu, long_map_801165, long_map)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
