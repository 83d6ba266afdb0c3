#include "sablemere/storyboard/layer_video.hpp"
#include "sablemere/storyboard/video_pipe.hpp"
#include "sablemere/storyboard/video_probe.hpp"

#include "platform/sys/run_to_end.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sablemere::storyboard::VideoFrame;
using sablemere::storyboard::VideoInfo;
using sablemere::storyboard::VideoPipe;

constexpr std::uint32_t width = 64, height = 36, frame_count = 12;

// Frame k: every byte a function of k and the position, so frames differ from each other and
// a shifted or misaligned frame does not match. Every third frame has a see-through alpha.
VideoFrame test_frame(std::uint32_t k) {
    VideoFrame f(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>((i * 7 + k * 31 + (i >> 8) * 13) & 0xFF);
    for (std::size_t i = 3; i < f.size(); i += 4) f[i] = k % 3 == 0 ? static_cast<std::uint8_t>(i * 5 % 255) : 255;
    return f;
}

VideoFrame opaque(VideoFrame f) {
    for (std::size_t i = 3; i < f.size(); i += 4) f[i] = 255;
    return f;
}

// Takes every frame until the stream ends (each wait bounded, so a hang fails the test).
std::vector<VideoFrame> drain(VideoPipe& pipe) {
    std::vector<VideoFrame> frames;
    for (;;) {
        auto got = pipe.receive_for(10s);
        if (auto* f = std::get_if<VideoFrame>(&got)) {
            frames.push_back(std::move(*f));
            continue;
        }
        EXPECT_TRUE(std::holds_alternative<lumo::sys::ChannelClosed>(got)) << "no frame within 10 s";
        return frames;
    }
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

void expect_reaped(pid_t pid) {
    ASSERT_GT(pid, 0);
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

fs::path write_script(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

struct DiscardingSink final : sablemere::storyboard::VideoFrameSink {
    void upload_video_frame(std::string_view, std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) override {}
};

TEST(VideoPipe, ArgumentsSeekOnlyPastTenMilliseconds) {
    const struct Case {
        float start;
        double position;
        std::vector<std::string> seek; // "-ss" and its value, or nothing
    } cases[] = {
        {0, 12345.678, {"-ss", "12.346"}},
        {2000, 0, {}},       // before the start
        {2000, 1000, {}},
        {1000, 1010, {}},    // exactly 10 ms in
        {1000, 1005, {}},
        {1000, 1010.5, {"-ss", "0.011"}},
        {0, 12500, {"-ss", "12.500"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const VideoInfo video{.path = "/v/-i clip.mp4", .fps = 25, .start_ms = c.start, .width = 4, .height = 4};
        std::vector<std::string> want{"-v", "error", "-nostdin"};
        want.insert(want.end(), c.seek.begin(), c.seek.end());
        for (const char* a : {"-i", "file:/v/-i clip.mp4", "-f", "rawvideo", "-pix_fmt", "rgba", "-"}) want.emplace_back(a);
        EXPECT_EQ(sablemere::storyboard::video_pipe_args(video, c.position), want);
    }
    // Frame sizes do not wrap at 32 bits.
    EXPECT_EQ(sablemere::storyboard::video_frame_bytes(65536, 16384), 4ull << 30);
}

// The frames ffmpeg decodes from a lossless file are exactly the frames that went in, in order,
// made opaque, each at the start plus k frame steps; a seek to 200 ms starts at frame 5.
TEST(VideoPipe, GivesBackTheEncodedFramesExactly) {
    LUMO_REQUIRE_PROGRAM("ffmpeg");
    lumo::testing::TempDir dir;
    const fs::path raw = dir.path() / "frames.rgba", video_path = dir.path() / "clip.mkv";
    {
        std::ofstream out(raw, std::ios::binary);
        for (std::uint32_t k = 0; k < frame_count; ++k) {
            const auto f = test_frame(k);
            out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        }
    }
    const auto encoded = lumo::sys::run_to_end({"ffmpeg", "-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "rgba",
                                                "-s", "64x36", "-r", "25", "-i", raw.string(), "-c:v", "ffv1",
                                                "-pix_fmt", "bgra", video_path.string()});
    ASSERT_TRUE(encoded && encoded->status.success()) << (encoded ? encoded->err : encoded.error().message());

    const VideoInfo video{.path = video_path, .fps = 25, .start_ms = 1000, .width = width, .height = height};
    for (const auto& [position, first] : {std::pair{0.0, 0u}, std::pair{1200.0, 5u}}) {
        SCOPED_TRACE(position);
        auto pipe = VideoPipe::spawn(video, position, std::nullopt, sablemere::storyboard::system_video_clock());
        ASSERT_TRUE(pipe);
        EXPECT_EQ(pipe->next_pts, 1000 + first * 40.0);
        EXPECT_DOUBLE_EQ(pipe->step, 40);
        EXPECT_EQ(std::find(pipe->argv().begin(), pipe->argv().end(), "0.200") != pipe->argv().end(), first == 5);
        const auto frames = drain(*pipe);
        ASSERT_EQ(frames.size(), frame_count - first);
        for (std::uint32_t k = first; k < frame_count; ++k) {
            EXPECT_TRUE(frames[k - first] == opaque(test_frame(k))) << "frame " << k;
        }
    }
}

// The fixture videos come through at their probed sizes and frame counts.
void expect_fixture_video(const char* name, std::uint32_t side, std::size_t frame_count) {
    LUMO_REQUIRE_PROGRAM("ffmpeg");
    LUMO_REQUIRE_PROGRAM("ffprobe");
    const fs::path path = lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Videos") / name;
    LUMO_REQUIRE_FIXTURE(path);
    VideoInfo video{.path = path};
    sablemere::storyboard::probe_video(video, "ffprobe");
    EXPECT_EQ(video.width, side);
    EXPECT_EQ(video.height, side);
    auto pipe = VideoPipe::spawn(video, 0, std::nullopt, sablemere::storyboard::system_video_clock());
    ASSERT_TRUE(pipe);
    std::size_t frames = 0;
    for (const auto& f : drain(*pipe)) {
        EXPECT_EQ(f.size(), std::size_t{side} * side * 4);
        ++frames;
    }
    EXPECT_EQ(frames, frame_count);
}

TEST(VideoPipe, DecodesTheSmallFixtureVideos) {
    expect_fixture_video("test-video.mp4", 64, 57);
    expect_fixture_video("test-video-with-audio.mp4", 68, 63);
    expect_fixture_video("test-video-with-track-but-no-audio.mp4", 70, 81);
}

// Apart, so that ctest runs it beside the others: 58 frames of 14.7 MB.
TEST(VideoPipe, DecodesTheLargeFixtureVideo) { expect_fixture_video("test-video-resolution-high.mp4", 1920, 58); }

// Stopping never waits on the decoder or the reader: a reader blocked handing over a frame
// (nobody takes them), blocked reading from a decoder that never writes, or from a pipe that the
// decoder's own child keeps open. Afterwards the thread is joined, the child reaped and no
// descriptor is left open.
TEST(VideoPipe, StopsAtOnceWhereverTheReaderIsBlocked) {
    lumo::testing::TempDir dir;
    const fs::path silent = write_script(dir.path(), "silent", "exec sleep 60");
    const fs::path holder = write_script(dir.path(), "holder", "sleep 3\nexit 0");
    const fs::path flood = write_script(dir.path(), "flood", "exec cat /dev/zero");
    const struct Case {
        const char* name;
        fs::path program;
    } cases[] = {{"blocked in a send", flood}, {"blocked in a read", silent}, {"a grandchild holds the pipe", holder}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = open_descriptors();
        pid_t pid = -1;
        DiscardingSink sink;
        const VideoInfo video{.path = "clip.mp4", .fps = 25, .width = 16, .height = 16};
        {
            sablemere::storyboard::LayerVideo layer(video);
            layer.ffmpeg_path = c.program;
            layer.step(0, sink);
            ASSERT_TRUE(layer.pipe);
            pid = layer.pipe->pid();
            std::this_thread::sleep_for(100ms); // the reader fills the channel or settles in its read
            const auto dropped_at = std::chrono::steady_clock::now();
            layer = sablemere::storyboard::LayerVideo(std::nullopt);
            EXPECT_LT(std::chrono::steady_clock::now() - dropped_at, 1s);
        }
        expect_reaped(pid);
        EXPECT_EQ(open_descriptors(), before);
    }
}

} // namespace
