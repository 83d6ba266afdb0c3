// 10,000 mixed primitives into a warm batch, as one busy frame. Goal: under 1 ms.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/lib/texture_atlas.hpp"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// Times a fixed mix of ten kinds of primitive, 1,000 of each per pass, added to one batch that
// outlives the timed loop. Each pass clears the batch, adds the primitives and closes the last
// segment. The counters are read after the loop, so they describe what the last pass left behind.
void BM_MixedPrimitives10k(benchmark::State& state) {
    quillon::TextureAtlas atlas;
    atlas.width = 4096;
    atlas.height = 4096;
    const auto key = quillon::AtlasKey::of(quillon::AtlasKeyKind::ApproachCircle);
    // The sprites look up this same key, so it must be in the atlas before the loop; no texture is
    // loaded.
    atlas.regions[key] = {0, 0, 256, 256};
    const quillon::Colour white{1, 1, 1, 1};
    const quillon::Colour tint{0.2f, 0.5f, 0.9f, 0.7f};
    const std::array<quillon::Point, 5> path = {{{0, 0}, {30, 5}, {60, 30}, {65, 70}, {40, 90}}};
    const std::array<quillon::Point, 6> hexagon = {{{10, 0}, {20, 5}, {20, 15}, {10, 20}, {0, 15}, {0, 5}}};

    quillon::DrawBatch batch;
    batch.alpha = 0.9f;
    for (auto _ : state) {
        batch.clear();
        for (int i = 0; i < 10000; ++i) {
            // Positions come from i alone, so each pass adds the same geometry: i = 2000 gives x =
            // 80 and y = 14000 % 1080 = 1040.
            const quillon::Point at{static_cast<float>(i % 1920), static_cast<float>((i * 7) % 1080)};
            // Neighbouring primitives differ in kind, as they would not in blocks of one kind. The
            // polyline and polygon cases use their fixed points and ignore the position.
            switch (i % 10) {
            case 0: batch.sprite(atlas, key, at, {64, 64}, static_cast<float>(i), white, false, 0, 0, 0, 1, 1); break;
            case 1: batch.disc(at, 20, white, tint, false); break;
            case 2: batch.ring(at, 30, 4, white, white, false); break;
            case 3: batch.glow(at, 40, tint); break;
            case 4: batch.line(at, {at.x + 50, at.y + 20}, 3, white, white, false); break;
            case 5: batch.rounded_rect(at, {120, 40}, 8, white, tint, false); break;
            case 6: batch.arc(at, 30, 6, 0, 270, white, false); break;
            case 7: batch.cap_disc(at, 20, 3, white, tint, false); break;
            case 8: batch.polyline(path, 3, 0.3f, white, tint, 1.0f); break;
            case 9: batch.polygon(hexagon, tint, true); break;
            }
        }
        batch.end_segment();
        benchmark::DoNotOptimize(batch.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(batch.vertices.size());
    state.counters["runs"] = static_cast<double>(batch.segments.size());
}
BENCHMARK(BM_MixedPrimitives10k)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
