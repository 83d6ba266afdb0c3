// The GPU upscaler on the off-screen device (Mesa's software rasteriser here): FSR per video
// frame, Anime4K chains on a small frame, and the background round trip. Each frame waits for
// the GPU to finish.

#include "platform/gpu/offscreen_surface.hpp"
#include "sablemere/render/upscale_image.hpp"
#include "sablemere/render/upscaler.hpp"

#include <benchmark/benchmark.h>

namespace {

using quillon::UpscaleMode;

quillon::RgbaImage picture(std::uint32_t w, std::uint32_t h) {
    quillon::RgbaImage image{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    return image;
}

std::unique_ptr<lumo::gpu::OffscreenSurface>& gpu() {
    static auto surface = [] {
        auto opened = lumo::gpu::OffscreenSurface::open();
        return opened ? std::move(*opened) : nullptr;
    }();
    return surface;
}

void run_frames(benchmark::State& state, UpscaleMode mode, std::uint32_t sw, std::uint32_t sh, std::uint32_t tw,
                std::uint32_t th) {
    if (!gpu()) return state.SkipWithError("no off-screen GPU");
    lumo::gpu::Device& device = gpu()->device();
    auto source = device.create_texture({"source", sw, sh});
    (void)device.write_texture(*source, picture(sw, sh).rgba);
    sablemere::render::Upscaler upscaler(device, mode);
    for (auto _ : state) {
        auto out = upscaler.run(*source, tw, th);
        if (!out) return state.SkipWithError(out.error().message().c_str());
        gpu()->finish();
    }
    device.destroy(*source);
}

void BM_Fsr720To1080(benchmark::State& state) { run_frames(state, UpscaleMode{UpscaleMode::Kind::Fsr1}, 1280, 720, 1920, 1080); }
void BM_Anime4kAM180To360(benchmark::State& state) {
    run_frames(state, UpscaleMode::anime4k(quillon::Anime4kPreset::A, quillon::Anime4kSize::M), 320, 180, 640, 360);
}
void BM_Anime4kAUl180To360(benchmark::State& state) {
    run_frames(state, UpscaleMode::anime4k(quillon::Anime4kPreset::A, quillon::Anime4kSize::Ul), 320, 180, 640, 360);
}
void BM_UpscaleImageFsr768To1080(benchmark::State& state) {
    if (!gpu()) return state.SkipWithError("no off-screen GPU");
    const quillon::RgbaImage background = picture(1366, 768);
    for (auto _ : state) {
        auto out = sablemere::render::upscale_image(gpu()->device(), background, UpscaleMode{UpscaleMode::Kind::Fsr1},
                                                    1920, 1080);
        benchmark::DoNotOptimize(out.rgba.data());
    }
}

BENCHMARK(BM_Fsr720To1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Anime4kAM180To360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Anime4kAUl180To360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpscaleImageFsr768To1080)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
