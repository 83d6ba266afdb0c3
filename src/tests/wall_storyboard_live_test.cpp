// The built renderer drawing storyboards and a background video in its preview window under a
// private X server: the storyboard's picture against the same frame without it, and video frames
// that keep coming while the track plays.

#include "platform/sys/run_to_end.hpp"
#include "quillon/lib/image_file.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/screenshot.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using lumo::testing::LumoRenderer;
using lumo::testing::Screenshot;
namespace fs = std::filesystem;

#ifdef LUMO_SANITIZED
constexpr auto storyboard_load_time = 90s;
constexpr auto picture_time = 60s;
constexpr lumo::sys::RunLimits tool_limits{.deadline = 300s};
#else
constexpr auto storyboard_load_time = 30s;
constexpr auto picture_time = 20s;
constexpr lumo::sys::RunLimits tool_limits{.deadline = 120s};
#endif

constexpr std::uint32_t W = 640, H = 360;

// The per-channel medians over the centre (w / 10 × h / 10) of an RGBA picture.
std::array<double, 3> centre_medians(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c) {
        std::vector<std::uint8_t> values;
        for (std::uint32_t y = h / 2 - h / 20; y < h / 2 + h / 20; ++y)
            for (std::uint32_t x = w / 2 - w / 20; x < w / 2 + w / 20; ++x)
                values.push_back(rgba[(std::size_t{y} * w + x) * 4 + static_cast<std::size_t>(c)]);
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        out[static_cast<std::size_t>(c)] = values[values.size() / 2];
    }
    return out;
}

bool near(const std::array<double, 3>& a, const std::array<double, 3>& b, double tolerance) {
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > tolerance) return false;
    return true;
}

std::string text(const std::array<double, 3>& v) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

struct StoryboardRenderer {
    explicit StoryboardRenderer(const lumo::testing::Xvfb& x)
        : display(x.display()),
          lumo({"--preview", "640x360"}, lumo::testing::environment_with({{"DISPLAY", x.display()},
                                                                         {"TMPDIR", temp.path().string()},
                                                                         {"PULSE_SERVER", "unix:/nonexistent/pulse"}})) {}

    // Loads the file held at `at` ms and answers whether it was loaded.
    bool load_paused(const fs::path& path, float at, const std::string& extra = "") {
        const std::string line = R"({"cmd":"load","path":")" + path.string() + R"(","speed":1,"start":)" +
                                 std::to_string(at) + extra + "}";
        if (!lumo.write_line(line) || !lumo.read_until<Event::Loaded>(storyboard_load_time)) return false;
        return lumo.write_line(R"({"cmd":"pause"})") &&
               lumo.write_line(R"({"cmd":"seek","ms":)" + std::to_string(at) + "}");
    }

    // The screen's centre medians once `good` holds for them, or the last ones when the time is up.
    std::array<double, 3> wait_for_centre(const std::function<bool(const std::array<double, 3>&)>& good,
                                          std::chrono::seconds limit = picture_time) {
        std::array<double, 3> last{-1, -1, -1};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            if (const auto shot = lumo::testing::grab_screen(display, 0, 0, W, H)) {
                last = centre_medians(shot->rgba, W, H);
                if (good(last)) return last;
            }
        } while (std::chrono::steady_clock::now() < deadline);
        return last;
    }

    std::string display;
    lumo::testing::TempDir temp;
    LumoRenderer lumo;
};

fs::path neon_glow() {
    return lumo::testing::fixture("mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/"
                                  "glass beach - neon glow (Shiny Braixen) [insane].osu");
}

TEST(WallStoryboardLive, TheStoryboardsPictureReplacesTheFrameWithoutIt) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM(lumo::testing::built_program("lumo-inspect").string());
    LUMO_REQUIRE_FIXTURE(neon_glow());
    LUMO_REQUIRE_PROGRAM("ffmpeg");
    LUMO_PRIVATE_XVFB(x, "640x360x24");
    StoryboardRenderer r(x);
    // Undimmed, so the picture is the sprite's own colours, and no circles or cursor over it.
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"set_bg_opacity","v":1})"));
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"set_gameplay_hidden","on":true})"));

    // At 1 s, before the first object, the storyboard's back and front pictures fill the frame.
    // The expected picture is the layer's own drawing of that moment, made by the inspection tool.
    const fs::path reference = r.temp.path() / "reference.png";
    const auto drawn = [&] {
#if defined(LUMO_SANITIZED)
        // The tool draws through the GPU driver, whose one-off allocations the leak checker
        // reports from an already unloaded module at the tool's exit; the picture is what counts.
        const char* options = std::getenv("ASAN_OPTIONS");
        lumo::testing::ScopedEnv no_leak_check("ASAN_OPTIONS", std::string(options ? options : "") + ":detect_leaks=0");
#endif
        return lumo::sys::run_to_end({lumo::testing::built_program("lumo-inspect").string(),
                                              "storyboard-frame", neon_glow().string(), "--at", "1000", "--size",
                                              "640x360", "--out", reference.string()},
                                             tool_limits);
    }();
    ASSERT_TRUE(drawn.has_value());
    ASSERT_TRUE(drawn->status.success()) << drawn->err;
    auto picture = quillon::load_image_file(reference);
    ASSERT_TRUE(picture.has_value());
    const auto expected = centre_medians(picture->rgba, picture->width, picture->height);

    ASSERT_TRUE(r.load_paused(neon_glow(), 1000, R"(,"storyboard":false)")) << r.lumo.stderr_text();
    const auto without = r.wait_for_centre([&](const auto& v) { return !near(v, {-1, -1, -1}, 0); });
    ASSERT_FALSE(near(without, expected, 24)) << "the frame without storyboard already looks like it";

    ASSERT_TRUE(r.load_paused(neon_glow(), 1000)) << r.lumo.stderr_text();
    const auto with = r.wait_for_centre([&](const auto& v) { return near(v, expected, 12); });
    EXPECT_TRUE(near(with, expected, 12)) << "centre " << text(with) << ", picture " << text(expected)
                                          << ", without storyboard " << text(without);
    if (const char* out = std::getenv("LUMO_SCREENSHOT_DIR"))
        lumo::testing::grab_screen_png(r.display, 0, 0, W, H, fs::path(out) / "storyboard_neon_glow.png");

    r.lumo.close_stdin();
    EXPECT_EQ(r.lumo.wait_exit(10s), 0);
}

// A set made here: circles for 12 s and an 8 s video, blue for 2 s and then orange.
fs::path video_set(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "map.osu", std::ios::binary)
        << "osu file format v14\n[General]\nMode: 0\n[Metadata]\nTitle:t\nArtist:a\nVersion:v\nCreator:c\n"
           "[Difficulty]\nSliderMultiplier:1.4\nSliderTickRate:1\nCircleSize:4\nApproachRate:9\n"
           "[Events]\nVideo,0,\"clip.mkv\"\n[TimingPoints]\n0,500,4,1,0,100,1,0\n[HitObjects]\n"
           "32,32,6000,1,0,0:0:0:0:\n32,32,12000,1,0,0:0:0:0:\n";
    const auto made = lumo::sys::run_to_end(
        {"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "color=c=0x3080f0:s=320x240:r=25:d=8", "-vf",
         "drawbox=x=0:y=0:w=iw:h=ih:color=0xf08030:t=fill:enable='gte(t,2)'", "-c:v", "ffv1",
         (folder / "clip.mkv").string()},
        tool_limits);
    EXPECT_TRUE(made && made->status.success());
    return folder / "map.osu";
}

TEST(WallStoryboardLive, VideoFramesKeepComingWhileTheTrackPlays) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("ffmpeg");
    LUMO_REQUIRE_PROGRAM("ffprobe");
    LUMO_PRIVATE_XVFB(x, "640x360x24");
    StoryboardRenderer r(x);
    const fs::path map = video_set(r.temp.path() / "set");
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"set_bg_opacity","v":1})"));
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"set_gameplay_hidden","on":true})"));
    const std::array<double, 3> blue{0x30, 0x80, 0xf0}, orange{0xf0, 0x80, 0x30}, black{0, 0, 0};

    // Switched off: nothing but black.
    ASSERT_TRUE(r.load_paused(map, 1000, R"(,"video":false)")) << r.lumo.stderr_text();
    const auto off = r.wait_for_centre([&](const auto& v) { return near(v, black, 4); });
    EXPECT_TRUE(near(off, black, 4)) << text(off);

    // The warmed-up frame shows at once, held while paused.
    ASSERT_TRUE(r.load_paused(map, 1000)) << r.lumo.stderr_text();
    const auto first = r.wait_for_centre([&](const auto& v) { return near(v, blue, 12); });
    EXPECT_TRUE(near(first, blue, 12)) << text(first) << "\n" << r.lumo.stderr_text();

    // Playing on, the decoder's later frames arrive.
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"resume"})"));
    const auto later = r.wait_for_centre([&](const auto& v) { return near(v, orange, 12); });
    EXPECT_TRUE(near(later, orange, 12)) << text(later) << "\n" << r.lumo.stderr_text();

    r.lumo.close_stdin();
    EXPECT_EQ(r.lumo.wait_exit(10s), 0);
}

} // namespace
} // namespace lumo::wall
