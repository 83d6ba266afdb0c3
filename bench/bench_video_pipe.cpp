// Background video figures: a 10 s 1280 × 720 30 fps H.264 clip (made here with ffmpeg from
// its test source) decoded through the video pipe alone, every frame taken as it comes. The
// goal is the clip's own rate: at least 30 frames a second.

#include "platform/sys/run_to_end.hpp"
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

void BM_VideoPipeAlone(benchmark::State& state) {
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
            if (!std::holds_alternative<sablemere::storyboard::VideoFrame>(got)) break;
            benchmark::DoNotOptimize(got);
            ++frames;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
}
BENCHMARK(BM_VideoPipeAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
