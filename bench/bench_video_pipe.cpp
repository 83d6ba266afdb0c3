// Background video figures: a 10 s 1280 × 720 30 fps H.264 clip (made here with ffmpeg from
// its test source) decoded through the video pipe alone, every frame taken as it comes; then
// each frame also uploaded directly, and through Fsr1 to 1920 wide, on Mesa's off-screen
// OpenGL ES (llvmpipe here: a CPU rasteriser, so the Fsr1 figure is far below a real GPU's).
// The goal is the clip's own rate, at least 30 frames a second, decoded and uploaded directly.

#include "platform/gpu/offscreen_surface.hpp"
#include "platform/sys/run_to_end.hpp"
#include "sablemere/render/renderer.hpp"
#include "sablemere/storyboard/layer_video.hpp"
#include "sablemere/storyboard/video_pipe.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A private temporary folder, removed at exit.
struct BenchDir {
    fs::path path;
    BenchDir() {
        std::string pattern = (fs::temp_directory_path() / "lumo-bench-video-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~BenchDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// The clip, made once per run.
const fs::path& clip() {
    static const BenchDir dir;
    static const fs::path path = [] {
        if (dir.path.empty()) return fs::path();
        const fs::path out = dir.path / "clip.mp4";
        const auto made = lumo::sys::run_to_end(
            {"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=10",
             "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", out.string()},
            lumo::sys::RunLimits{.max_bytes = 1 << 16, .deadline = 120s});
        if (!made || !made->status.success()) return fs::path();
        return out;
    }();
    return path;
}

// Every frame of the clip through the pipe, each handed to `take` as it comes.
template <class Take>
void decode_all(benchmark::State& state, Take&& take) {
    if (clip().empty()) {
        state.SkipWithError("could not make the clip with ffmpeg");
        return;
    }
    const sablemere::storyboard::VideoInfo video{.path = clip(), .fps = 30, .width = 1280, .height = 720};
    std::size_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        auto pipe = sablemere::storyboard::VideoPipe::spawn(video, 0, std::nullopt,
                                                            sablemere::storyboard::system_video_clock());
        if (!pipe) {
            state.SkipWithError("ffmpeg did not start");
            return;
        }
        for (;;) {
            auto got = pipe->receive_for(30s);
            auto* frame = std::get_if<sablemere::storyboard::VideoFrame>(&got);
            if (frame == nullptr) break;
            take(*frame);
            ++frames;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
}
void BM_VideoPipeAlone(benchmark::State& state) {
    decode_all(state, [](const sablemere::storyboard::VideoFrame& f) { benchmark::DoNotOptimize(f.data()); });
}
BENCHMARK(BM_VideoPipeAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The pipe with each frame uploaded, under the given mode to a 1920-wide slot.
void upload_all(benchmark::State& state, quillon::UpscaleMode mode) {
    auto surface = lumo::gpu::OffscreenSurface::open();
    if (!surface) {
        state.SkipWithError("no off-screen OpenGL ES");
        return;
    }
    auto renderer = sablemere::render::SpriteRenderer::create((*surface)->device());
    if (!renderer) {
        state.SkipWithError("no sprite renderer");
        return;
    }
    renderer->set_video_upscale(mode, 1920, 1080);
    decode_all(state, [&](const sablemere::storyboard::VideoFrame& f) {
        renderer->upload_video_frame(sablemere::storyboard::video_texture_name, 1280, 720, f);
    });
    (*surface)->finish();
}

void BM_VideoPipeDirectUpload(benchmark::State& state) { upload_all(state, quillon::UpscaleMode{}); }
BENCHMARK(BM_VideoPipeDirectUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_VideoPipeFsr1To1920(benchmark::State& state) {
    upload_all(state, quillon::UpscaleMode{quillon::UpscaleMode::Kind::Fsr1});
}
BENCHMARK(BM_VideoPipeFsr1To1920)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
