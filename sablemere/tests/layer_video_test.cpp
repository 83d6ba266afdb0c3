#include "sablemere/storyboard/layer_video.hpp"
#include "sablemere/storyboard/video_quad.hpp"

#include "tools/testing/log_capture.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::testing::LogCapture;
using sablemere::storyboard::LayerVideo;
using sablemere::storyboard::VideoFrame;
using sablemere::storyboard::VideoInfo;
using sablemere::storyboard::VideoRestart;
using Kind = VideoRestart::Kind;

constexpr double minus_infinity = -std::numeric_limits<double>::infinity();
constexpr std::string_view storyboard_log_target = "quillon::storyboard";

// Monotonic time that moves only when the test says so (or a prewarm sleeps); a sleep also
// yields for a moment so that a real reader thread gets on.
class StepClock final : public sablemere::storyboard::VideoClock {
public:
    Instant now() const override { return base_ + offset_; }
    void sleep_for(std::chrono::milliseconds d) override {
        offset_ += d;
        std::this_thread::sleep_for(1ms);
    }
    void advance(std::chrono::milliseconds d) { offset_ += d; }

private:
    Instant base_ = std::chrono::steady_clock::now();
    std::chrono::milliseconds offset_{0};
};

struct Upload {
    std::string name;
    std::uint32_t width, height;
    VideoFrame bytes;
};

struct RecordingSink final : sablemere::storyboard::VideoFrameSink {
    void upload_video_frame(std::string_view name, std::uint32_t w, std::uint32_t h,
                            std::span<const std::uint8_t> rgba) override {
        uploads.push_back({std::string(name), w, h, VideoFrame(rgba.begin(), rgba.end())});
    }
    std::vector<Upload> uploads;
};

// 2 × 2 frames; frame k holds k in every colour byte.
constexpr std::uint32_t side = 2;
VideoFrame frame(std::uint8_t k) {
    VideoFrame f(side * side * 4, k);
    for (std::size_t i = 3; i < f.size(); i += 4) f[i] = 255;
    return f;
}

// Stand-in decoders: shell scripts that record their arguments and then write frames, fail, or
// stay silent.
class Decoders {
public:
    // Writes `count` frames, then does `then` (exit, or stay silent with "exec sleep 60").
    fs::path frames(int count, const std::string& then = "exit 0") {
        const fs::path data = dir_.path() / ("frames" + std::to_string(count));
        {
            std::ofstream out(data, std::ios::binary);
            for (int k = 0; k < count; ++k) {
                const auto f = frame(static_cast<std::uint8_t>(k));
                out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
            }
        }
        return script("cat '" + data.string() + "'\n" + then);
    }
    fs::path silent() { return script("exec sleep 60"); }
    fs::path failing() { return script("exit 1"); }

    // The arguments of the last run, one per line.
    std::vector<std::string> last_args() const {
        std::vector<std::string> out;
        std::ifstream in(args_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    void forget_args() { fs::remove(args_); }

private:
    fs::path script(const std::string& body) {
        const fs::path path = dir_.path() / ("decoder" + std::to_string(n_++));
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args_.string() << "'\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    lumo::testing::TempDir dir_;
    fs::path args_ = dir_.path() / "args";
    int n_ = 0;
};

bool has(const std::vector<std::string>& args, std::string_view a) {
    return std::find(args.begin(), args.end(), a) != args.end();
}

// Real time for a real child and thread to do their part.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

VideoInfo clip(float start_ms, double fps = 25) {
    return VideoInfo{.path = "clip.mp4", .fps = fps, .start_ms = start_ms, .duration_ms = 0, .width = side, .height = side};
}

// A video at 2 s from position 0: nothing a second and more ahead, a start without a seek at
// 1 s that presents its first frame at 2 s, at most four frames a redraw with only the newest
// uploaded, and after the end the last frame kept and no further start.
TEST(LayerVideo, StartsASecondAheadAndPlaysToTheEnd) {
    Decoders decoders;
    StepClock clock;
    RecordingSink sink;
    LogCapture log;
    LayerVideo video(clip(2000), clock);
    video.ffmpeg_path = decoders.frames(10);

    video.step(999, sink);
    EXPECT_FALSE(video.pipe);
    EXPECT_EQ(video.start_attempts, 0u);
    EXPECT_EQ(video.state(), "waiting");

    video.step(1000, sink);
    ASSERT_TRUE(video.pipe);
    EXPECT_EQ(video.pipe->next_pts, 2000);
    EXPECT_TRUE(log.has(lumo::log::Level::Info, storyboard_log_target,
                        "[video-probe] spawn: -ss 0.000s next_pts=2000ms step=40.0ms"));
    ASSERT_TRUE(eventually([&] { return !decoders.last_args().empty(); }));
    EXPECT_FALSE(has(decoders.last_args(), "-ss"));
    EXPECT_EQ(video.state(), "starting");

    std::this_thread::sleep_for(100ms); // three frames wait in the channel
    video.step(1999, sink);
    EXPECT_TRUE(sink.uploads.empty());
    video.step(2000, sink);
    ASSERT_EQ(sink.uploads.size(), 1u);
    EXPECT_EQ(sink.uploads[0].name, sablemere::storyboard::video_texture_name);
    EXPECT_EQ(sink.uploads[0].width, side);
    EXPECT_EQ(sink.uploads[0].bytes, frame(0));
    EXPECT_EQ(video.last_frame_pts, 2000);
    EXPECT_EQ(video.state(), "playing");

    // Far behind the clock (but not long enough for a restart): each redraw takes at most four.
    double last = video.last_frame_pts;
    ASSERT_TRUE(eventually([&] {
        const std::size_t before = sink.uploads.size();
        video.step(2000 + 10 * 40, sink);
        if (sink.uploads.size() > before) {
            EXPECT_EQ(sink.uploads.size(), before + 1);
            EXPECT_LE(video.last_frame_pts - last, 4 * 40);
            const auto k = static_cast<std::uint8_t>((video.last_frame_pts - 2000) / 40);
            EXPECT_EQ(sink.uploads.back().bytes, frame(k)) << "only the newest is uploaded";
            last = video.last_frame_pts;
        }
        return video.video_done;
    }));
    EXPECT_EQ(video.last_frame_pts, 2000 + 9 * 40);
    ASSERT_TRUE(video.kept_frame);
    EXPECT_EQ(*video.kept_frame, frame(9));
    EXPECT_TRUE(video.pipe) << "the finished pipe stays until a reset";
    EXPECT_EQ(video.state(), "done");
    const std::size_t uploads = sink.uploads.size();
    video.step(5000, sink);
    EXPECT_EQ(sink.uploads.size(), uploads);
    EXPECT_EQ(video.start_attempts, 1u);
}

// Where a decode starts and how its frames are timed.
TEST(LayerVideo, SeeksToThePositionAndStepsByTheRate) {
    const struct Case {
        float start;
        double t;
        double fps;
        const char* seek; // the "-ss" value, or null for none
        double next_pts, step;
        const char* line;
    } cases[] = {
        {0, 12345.678, 25, "12.346", 12345.678, 40, "[video-probe] spawn: -ss 12.346s next_pts=12346ms step=40.0ms"},
        {1000, 1005, 30, nullptr, 1005, 1000.0 / 30, "[video-probe] spawn: -ss 0.005s next_pts=1005ms step=33.3ms"},
        {0, 500, 0, "0.500", 500, 33, "[video-probe] spawn: -ss 0.500s next_pts=500ms step=33.0ms"},
    };
    Decoders decoders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        StepClock clock;
        RecordingSink sink;
        LogCapture log;
        LayerVideo video(clip(c.start, c.fps), clock);
        video.ffmpeg_path = decoders.frames(3, "exec sleep 60");
        video.step(c.t, sink);
        ASSERT_TRUE(video.pipe);
        EXPECT_DOUBLE_EQ(video.pipe->next_pts, c.next_pts);
        EXPECT_DOUBLE_EQ(video.pipe->step, c.step);
        EXPECT_TRUE(log.has(lumo::log::Level::Info, storyboard_log_target, c.line)) << log.of(storyboard_log_target).front();
        ASSERT_TRUE(eventually([&] { return !decoders.last_args().empty(); }));
        const auto args = decoders.last_args();
        EXPECT_EQ(has(args, "-ss"), c.seek != nullptr);
        if (c.seek) {
            EXPECT_TRUE(has(args, c.seek));
        }
        // Frames are timed by their place in the stream.
        ASSERT_TRUE(eventually([&] {
            video.step(c.next_pts + 10 * c.step, sink);
            return sink.uploads.size() > 0 && video.last_frame_pts >= c.next_pts + 2 * c.step - 1e-6;
        }));
        EXPECT_DOUBLE_EQ(video.last_frame_pts, c.next_pts + 2 * c.step);
        decoders.forget_args();
    }
}

// Starts that give no frame: a decoder that cannot be run is tried once, one that ends without
// a frame (ffmpeg on a file it cannot read, or a stand-in that fails) twice, restarted where it
// began; then the video is done and never tried again.
TEST(LayerVideo, GivesUpAfterFailedStarts) {
    Decoders decoders;
    lumo::testing::TempDir dir;
    const fs::path not_video = dir.path() / "notes.mp4";
    std::ofstream(not_video) << "not a video\n";
    const bool have_ffmpeg = !lumo::testing::find_program("ffmpeg").empty();

    const struct Case {
        const char* name;
        std::optional<fs::path> program;
        fs::path path;
        std::uint32_t attempts;
    } cases[] = {
        {"missing decoder", dir.path() / "no-such-ffmpeg", "clip.mp4", 1},
        {"failing stand-in", decoders.failing(), "clip.mp4", 2},
        {"ffmpeg cannot read the file", std::nullopt, not_video, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.program && !have_ffmpeg) {
            if (lumo::testing::strict_tools()) ADD_FAILURE() << "program missing: ffmpeg";
            continue;
        }
        StepClock clock;
        RecordingSink sink;
        LogCapture log;
        VideoInfo info = clip(0);
        info.path = c.path;
        LayerVideo video(info, clock);
        video.ffmpeg_path = c.program;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(eventually([&] {
            video.step(3000, sink);
            return video.video_done;
        }));
        for (int i = 0; i < 5; ++i) video.step(3000, sink);
        const std::string err = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(video.start_attempts, c.attempts);
        EXPECT_EQ(log.count_starting("[video-probe] spawn: "), c.program && c.attempts == 1 ? 0u : c.attempts);
        EXPECT_TRUE(sink.uploads.empty());
        EXPECT_FALSE(video.pipe);
        const std::string message = "storyboard: 视频解码管道启动失败(" + c.path.string() + "): ";
        std::size_t messages = 0;
        for (std::size_t at = err.find(message); at != std::string::npos; at = err.find(message, at + 1)) ++messages;
        EXPECT_EQ(messages, c.attempts == 1 ? 1u : 0u) << err;
        if (c.attempts == 2) {
            // The second start went where the first began.
            EXPECT_TRUE(log.has(lumo::log::Level::Info, storyboard_log_target,
                                "[video-probe] spawn: -ss 3.000s next_pts=3000ms step=40.0ms"));
            EXPECT_EQ(log.count("[video-probe] spawn: -ss 3.000s next_pts=3000ms step=40.0ms"), 2u);
        }
    }
}

// A decoder that never writes is restarted in place after 30 s, and that start counts: after
// the second stall the video is done.
TEST(LayerVideo, RestartsAStalledStartInPlace) {
    Decoders decoders;
    StepClock clock;
    RecordingSink sink;
    LogCapture log;
    LayerVideo video(clip(0), clock);
    video.ffmpeg_path = decoders.silent();
    const std::string stall = "storyboard: 视频管道 clip.mp4 未出首帧,按启动失败原位重试\n";

    ::testing::internal::CaptureStderr();
    video.step(5000, sink);
    ASSERT_TRUE(video.pipe);
    clock.advance(30s);
    video.step(5000, sink);
    EXPECT_TRUE(video.pipe) << "30 s exactly is not yet a stall";
    clock.advance(1ms);
    video.step(35000, sink);
    EXPECT_FALSE(video.pipe);
    EXPECT_EQ(video.restart, (VideoRestart{Kind::RestartAt, 5000}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), stall);

    video.step(35000, sink); // restarts at the stalled position, not at the clock
    ASSERT_TRUE(video.pipe);
    EXPECT_EQ(video.pipe->next_pts, 5000);
    EXPECT_EQ(video.start_attempts, 2u);
    EXPECT_EQ(video.restart, VideoRestart{});
    clock.advance(30001ms);
    ::testing::internal::CaptureStderr();
    video.step(65000, sink);
    video.step(65000, sink);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), stall);
    EXPECT_TRUE(video.video_done);
    EXPECT_FALSE(video.pipe);
    EXPECT_EQ(log.count_starting("[video-probe] spawn: "), 2u);
}

// A decoder more than 1.5 s behind the clock after 5 s of frames is restarted at the clock with
// a fresh attempt count; before 5 s it is left to catch up.
TEST(LayerVideo, RestartsADecoderThatFallsBehind) {
    Decoders decoders;
    StepClock clock;
    RecordingSink sink;
    LogCapture log;
    LayerVideo video(clip(0), clock);
    video.ffmpeg_path = decoders.frames(2, "exec sleep 60");

    video.step(0, sink);
    ASSERT_TRUE(video.pipe);
    ASSERT_TRUE(eventually([&] {
        video.step(0, sink);
        return !sink.uploads.empty();
    }));
    EXPECT_EQ(video.pipe->next_pts, 40);
    clock.advance(5s);
    video.step(1600, sink); // 5 s exactly: not yet; takes the second frame
    ASSERT_TRUE(video.pipe);
    ASSERT_TRUE(eventually([&] {
        video.step(1600, sink);
        return video.pipe->next_pts == 80;
    }));
    clock.advance(1ms);
    video.step(1600, sink);
    EXPECT_FALSE(video.pipe);
    EXPECT_EQ(video.start_attempts, 0u);
    EXPECT_EQ(video.restart, VideoRestart{});
    EXPECT_TRUE(log.has(lumo::log::Level::Info, storyboard_log_target,
                        "[video-probe] respawn: t=1600 next_pts=80 behind=1520ms"));

    video.step(1700, sink);
    ASSERT_TRUE(video.pipe);
    EXPECT_EQ(video.pipe->next_pts, 1700);
    EXPECT_EQ(video.start_attempts, 1u);
}

// Which clock jumps reset the video, and a kept pipe simply waiting after a small jump back.
TEST(LayerVideo, SmallSeeksKeepThePipe) {
    const struct Case {
        double from, to;
        bool resets;
    } cases[] = {{10000, 9600, false}, {10000, 9500, false}, {10000, 9400, true}, {10000, 12000, false},
                 {10000, 12001, true}, {10000, 10000, false}};
    for (const auto& c : cases) EXPECT_EQ(sablemere::storyboard::seek_resets_video(c.from, c.to), c.resets) << c.to;

    Decoders decoders;
    StepClock clock;
    RecordingSink sink;
    LayerVideo video(clip(0), clock);
    video.ffmpeg_path = decoders.frames(3, "exec sleep 60");
    video.step(1000, sink);
    ASSERT_TRUE(eventually([&] {
        video.step(1000, sink);
        return !sink.uploads.empty();
    }));
    video.step(600, sink); // 400 ms back: the pipe waits for the clock
    EXPECT_EQ(sink.uploads.size(), 1u);
    EXPECT_TRUE(video.pipe);
    ASSERT_TRUE(eventually([&] {
        video.step(1040, sink);
        return sink.uploads.size() == 2;
    }));
    EXPECT_EQ(video.last_frame_pts, 1040);

    video.reset(); // what a 600 ms jump back does
    EXPECT_FALSE(video.pipe);
    EXPECT_FALSE(video.kept_frame);
    EXPECT_EQ(video.last_frame_pts, minus_infinity);
    EXPECT_EQ(video.start_attempts, 0u);
    EXPECT_FALSE(video.video_done);
    video.step(440, sink);
    ASSERT_TRUE(video.pipe);
    EXPECT_EQ(video.pipe->next_pts, 440);
}

// The first frame before the first redraw; a decoder that ends before it hands the start back
// to the redraws; one that stays silent is waited for only until the deadline.
TEST(LayerVideo, PrewarmsTheFirstFrame) {
    Decoders decoders;
    {
        StepClock clock;
        RecordingSink sink;
        LayerVideo video(clip(500), clock);
        video.ffmpeg_path = decoders.frames(3, "exec sleep 60");
        video.prewarm(0, clock.now() + 2s, sink);
        ASSERT_EQ(sink.uploads.size(), 1u);
        EXPECT_EQ(sink.uploads[0].bytes, frame(0));
        EXPECT_EQ(video.last_frame_pts, 500);
        EXPECT_EQ(video.start_attempts, 1u);
        video.prewarm(0, clock.now() + 2s, sink); // a pipe exists: nothing
        EXPECT_EQ(video.start_attempts, 1u);

        // A new upscale mode shows the kept frame at once.
        video.reupload(sink);
        EXPECT_EQ(sink.uploads.size(), 2u);
    }
    {
        StepClock clock;
        RecordingSink sink;
        LayerVideo video(clip(0), clock);
        video.ffmpeg_path = decoders.failing();
        ::testing::internal::CaptureStderr();
        video.prewarm(7000, clock.now() + 2s, sink);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "storyboard: 预热管道首帧前结束(clip.mp4),交还泵重试\n");
        EXPECT_FALSE(video.pipe);
        EXPECT_FALSE(video.video_done);
        EXPECT_EQ(video.restart, (VideoRestart{Kind::RestartAt, 7000}));
        EXPECT_TRUE(sink.uploads.empty());
    }
    {
        StepClock clock;
        RecordingSink sink;
        LayerVideo video(clip(0), clock);
        video.ffmpeg_path = decoders.silent();
        const auto start = clock.now();
        video.prewarm(0, start + 2s, sink);
        EXPECT_GE(clock.now() - start, 2s);
        EXPECT_LT(clock.now() - start, 2s + 40ms);
        EXPECT_TRUE(video.pipe) << "the redraws keep waiting for it";
        EXPECT_TRUE(sink.uploads.empty());
    }
    {
        StepClock clock;
        RecordingSink sink;
        LayerVideo video(clip(1001), clock); // more than a second ahead
        video.ffmpeg_path = decoders.frames(1);
        video.prewarm(0, clock.now() + 2s, sink);
        EXPECT_FALSE(video.pipe);
        EXPECT_EQ(video.start_attempts, 0u);
    }
}

// A layer without a video ignores every video call; a frame from outside is taken only whole.
TEST(LayerVideo, NoVideoAndExternalFrames) {
    RecordingSink sink;
    LayerVideo none(std::nullopt);
    EXPECT_EQ(none.state(), "none");
    none.step(0, sink);
    none.prewarm(0, std::chrono::steady_clock::now() + 2s, sink);
    none.reset();
    none.reupload(sink);
    EXPECT_FALSE(none.take_external_frame(1, 1, std::vector<std::uint8_t>(4, 9), sink));
    EXPECT_FALSE(none.pipe);
    EXPECT_TRUE(sink.uploads.empty());

    LayerVideo video(clip(0));
    video.video_enabled = false;
    video.step(0, sink);
    EXPECT_FALSE(video.pipe) << "switched off";
    EXPECT_FALSE(video.take_external_frame(4, 2, std::vector<std::uint8_t>(31, 1), sink));
    EXPECT_FALSE(video.take_external_frame(0, 2, {}, sink));
    EXPECT_TRUE(video.take_external_frame(4, 1, std::vector<std::uint8_t>(20, 1), sink));
    ASSERT_EQ(sink.uploads.size(), 1u);
    EXPECT_EQ(sink.uploads[0].bytes.size(), 16u);
    EXPECT_EQ(video.video.width, 4u);
    EXPECT_EQ(video.video.height, side);
}

TEST(VideoQuad, FadesInAndOutAndCoversTheArea) {
    using sablemere::storyboard::video_quad;
    VideoInfo v{.path = "v", .fps = 25, .start_ms = 1000, .duration_ms = 10000, .width = 640, .height = 480};
    const std::pair<double, std::optional<float>> fades[] = {
        {999, std::nullopt}, {1000, std::nullopt}, {1250, 0.5f}, {1500, 1.0f}, {8000, 1.0f},
        {10750, 0.5f},      {11000, std::nullopt}, {11001, std::nullopt}};
    for (const auto& [t, alpha] : fades) {
        const auto q = video_quad(v, t, 1280, 720, false);
        EXPECT_EQ(q.has_value(), alpha.has_value()) << t;
        if (q && alpha) {
            EXPECT_FLOAT_EQ(q->alpha, *alpha) << t;
        }
    }
    v.duration_ms = 0; // unknown length: no fade out
    EXPECT_FLOAT_EQ(video_quad(v, 1e9, 1280, 720, false)->alpha, 1.0f);

    const struct Case {
        std::uint32_t w, h, slot_w, slot_h;
        bool full;
        float qw, qh;
    } sizes[] = {
        {1920, 1080, 1280, 720, false, 1920 * (480.0f / 1080), 480},
        {640, 480, 1280, 720, true, 853.3333f, 640},
        {1920, 1080, 1280, 720, true, 853.3333f, 480},
        {640, 480, 0, 0, true, 640, 480}, // no slot: 0 wide, the height decides
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.w);
        v.width = c.w;
        v.height = c.h;
        const auto q = video_quad(v, 5000, c.slot_w, c.slot_h, c.full);
        ASSERT_TRUE(q);
        EXPECT_NEAR(q->width, c.qw, 0.01);
        EXPECT_NEAR(q->height, c.qh, 0.01);
    }
    v.width = 0;
    EXPECT_FALSE(video_quad(v, 5000, 1280, 720, false));
}

} // namespace
