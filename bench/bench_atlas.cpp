// build_atlas with a 1080p background: fonts, counters, embedded images, the blurred copy and
// packing. Goal: under 100 ms.

#include "quillon/lib/build_atlas.hpp"

#include <benchmark/benchmark.h>

namespace {

quillon::RgbaImage gradient_background(std::uint32_t w, std::uint32_t h) {
    quillon::RgbaImage image;
    image.width = w;
    image.height = h;
    // The width is widened to size_t before the multiplication, so the byte count is not computed
    // in 32 bits; 1920 × 1080 × 4 gives 8,294,400 bytes.
    image.rgba.resize(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = image.rgba.data() + (std::size_t{y} * w + x) * 4;
            // Integer scaling stays just below full: with w = 1920, x = 1919 gives 489,345 / 1920
            // = 254. The division needs no zero check, since a width or height of 0 never enters
            // the inner loop.
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
            p[3] = 255;
        }
    return image;
}

void BM_BuildAtlas1080p(benchmark::State& state) {
    // Made before the loop, so drawing the gradient is not part of the measured time.
    const quillon::RgbaImage background = gradient_background(1920, 1080);
    quillon::NoSkinTextures skin;
    for (auto _ : state) {
        auto atlas = quillon::build_atlas(background, true, 16.0f / 9.0f, std::nullopt, skin, 8192,
                                          quillon::StoryboardSlots{1920, 1080, false});
        benchmark::DoNotOptimize(atlas);
    }
}
BENCHMARK(BM_BuildAtlas1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BlurBackground1080p(benchmark::State& state) {
    const quillon::RgbaImage background = gradient_background(1920, 1080);
    for (auto _ : state) {
        // The blur works on its argument in place, so each run starts from a fresh copy; reusing
        // one image would blur an already blurred one. The copying counts towards the measured
        // time.
        quillon::RgbaImage copy = background;
        quillon::blur_image(copy, *quillon::background_blur_radius(copy.width, copy.height));
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_BlurBackground1080p)->Unit(benchmark::kMillisecond);

void BM_GatherFixedInputs(benchmark::State& state) {
    for (auto _ : state) {
        auto fixed = quillon::gather_fixed_inputs(std::nullopt, false, 1.0f, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(fixed);
    }
}
BENCHMARK(BM_GatherFixedInputs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
