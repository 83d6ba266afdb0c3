// Frames per second of the renderer drawing the test card at 1280x720 off screen (on llvmpipe
// in CI), with 4x multisampling and without. Each frame is drawn, presented and waited for.

#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/render/surface_renderer.hpp"
#include "quillon/render/test_card.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_TestCard(benchmark::State& state, bool msaa) {
    if (msaa) {
        unsetenv("NO_MSAA");
    } else {
        setenv("NO_MSAA", "1", 1);
    }
    constexpr std::uint32_t w = 1280, h = 720;
    auto atlas = quillon::build_test_card_atlas(w, h);
    auto surface = lumo::gpu::OffscreenSurface::create();
    if (!atlas || !surface) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    lumo::gpu::OffscreenSurface* offscreen = surface->get();
    auto renderer = quillon::SurfaceRenderer::create(w, h, *atlas, std::move(*surface));
    if (!renderer) {
        state.SkipWithError(renderer.error().message().c_str());
        return;
    }
    (*renderer)->resize(w, h);
    quillon::DrawBatch batch;
    quillon::draw_test_card(batch, *atlas, w, h);
    for (auto _ : state) {
        benchmark::DoNotOptimize((*renderer)->present(batch, {0, 0, 0, 1}));
        offscreen->finish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["samples"] = (*renderer)->renderer().sample_count();
    unsetenv("NO_MSAA");
}

BENCHMARK_CAPTURE(BM_TestCard, msaa_4x, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_TestCard, no_msaa, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
