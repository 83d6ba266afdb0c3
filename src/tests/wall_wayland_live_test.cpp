// The built renderer on a private headless Sway (the pixman renderer, no input devices), run as
// the compositor's unprivileged user: Renatus on the background layer behind an ordinary window
// that keeps the clicks, paused while a window is fullscreen, the chosen one of two outputs,
// and the compositor killed under it.

#include "platform/desktop/session_monitors.hpp"
#include "platform/wayland/connection.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/sway.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using lumo::testing::LumoRenderer;
using lumo::testing::Screenshot;
using lumo::testing::Sway;
namespace fs = std::filesystem;

#ifdef LUMO_SANITIZED
constexpr auto load_time = 60s;
constexpr auto lost_compositor_time = 8s;
#else
constexpr auto load_time = 20s;
constexpr auto lost_compositor_time = 1s;
#endif

// What Sway shows where no surface is: its clear colour.
constexpr std::array<std::uint8_t, 4> empty_grey{63, 63, 63, 255};
constexpr std::array<std::uint8_t, 4> window_red{230, 20, 20, 255};

fs::path renatus() {
    return lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz");
}

std::string load_renatus(const std::string& extra = "") {
    return R"({"cmd":"load","path":")" + renatus().string() + R"(","diff":"insane","speed":1,"start":0)" + extra + "}";
}

struct Renderer {
    explicit Renderer(const Sway& sway)
        : lumo(sway.as_user(), {}, sway.client_environment({{"PULSE_SERVER", "unix:/nonexistent/pulse"}})) {}
    LumoRenderer lumo;

    // The first status of a track drawing frames.
    std::optional<Event::Status> drawing(std::chrono::milliseconds timeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            auto s = lumo.read_until<Event::Status>(3s);
            if (s && s->fps > 0) return s;
        }
        return std::nullopt;
    }
    // The first status that says `playing` is as given.
    std::optional<Event::Status> until_playing(bool playing, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            auto s = lumo.read_until<Event::Status>(3s);
            if (s && s->playing == playing) return s;
        }
        return std::nullopt;
    }
};

// An ordinary toplevel of another client, red, that reports its clicks.
struct TestWindow {
    explicit TestWindow(const Sway& sway)
        : TestWindow(sway, sway.as_user(lumo::testing::built_program("lumo-wayland-test-window"))) {}
    TestWindow(const Sway& sway, const std::pair<fs::path, std::vector<std::string>>& command)
        : child(command.first, command.second, sway.client_environment()) {}
    bool shown() { return said("shown").has_value(); }
    // Reads lines until one that begins with the text comes: that line, none at the time-out.
    std::optional<std::string> said(std::string_view text, std::chrono::milliseconds timeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            auto line = child.read_line(std::max(left, 0ms));
            if (!line) return std::nullopt;
            if (line->starts_with(text)) return line;
            heard += *line + "\n";
        }
    }
    lumo::testing::ChildProcess child;
    std::string heard;  // the lines read past
};

double share_of(const Screenshot& shot, std::array<std::uint8_t, 4> colour) {
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < shot.height; ++y) {
        for (std::uint32_t x = 0; x < shot.width; ++x) n += shot.pixel(x, y) == colour ? 1 : 0;
    }
    return static_cast<double>(n) / (static_cast<double>(shot.width) * shot.height);
}

TEST(WallWaylandLive, RenatusFillsTheOutputBehindAnOrdinaryWindowThatKeepsItsPlaceAndTheClick) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    // The other client's window floats at 10, 10, 100 × 80 from the start.
    LUMO_PRIVATE_SWAY(sway, "320x240",
                      "for_window [app_id=lumo-wayland-test-window] floating enable, resize set 100 80, "
                      "move position 10 10");
    const auto empty = sway.grab();
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(share_of(*empty, empty_grey), 1.0);

    Renderer r(sway);
    ASSERT_TRUE(r.lumo.write_line(load_renatus()));
    EXPECT_EQ(r.lumo.read_until<Event::Ready>(load_time), (Event::Ready{320, 240, 60})) << r.lumo.stderr_text();
    ASSERT_TRUE(r.lumo.read_until<Event::Loaded>(load_time).has_value()) << r.lumo.stderr_text();
    ASSERT_TRUE(r.drawing().has_value()) << r.lumo.stderr_text();
    EXPECT_TRUE(r.lumo.wait_for_stderr("Wayland 合成器 " + sway.socket() + " 提供 layer-shell 协议"));
    EXPECT_TRUE(r.lumo.wait_for_stderr("[attach] Wayland 背景层: 输出 HEADLESS-1 (320×240+0+0)"));

    // The play covers the whole output: none of Sway's own grey is left, corners included.
    const auto playing = sway.grab();
    ASSERT_TRUE(playing.has_value());
    EXPECT_LT(share_of(*playing, empty_grey), 0.01);
    EXPECT_NE(playing->pixel(0, 0), empty_grey);
    EXPECT_NE(playing->pixel(319, 239), empty_grey);
    // A layer surface is no window of the layout: nothing of the renderer's is in the tree.
    const auto tree = sway.swaymsg({"-t", "get_tree"});
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->find(fmt::format("\"pid\": {}", r.lumo.pid())), std::string::npos) << *tree;
    EXPECT_EQ(tree->find("lumo wallpaper"), std::string::npos) << *tree;

    // An ordinary window, floating over part of the output, stays over the wallpaper and gets
    // the click made on it.
    TestWindow other(sway);
    ASSERT_TRUE(other.shown()) << other.child.stderr_text();
    ASSERT_EQ(other.said("size 100 80"), "size 100 80") << other.heard;
    std::this_thread::sleep_for(300ms);
    const auto covered = sway.grab();
    ASSERT_TRUE(covered.has_value());
    EXPECT_EQ(covered->pixel(50, 50), window_red);
    EXPECT_NE(covered->pixel(250, 200), window_red);
    EXPECT_NE(covered->pixel(250, 200), empty_grey);
    ASSERT_TRUE(other.child.write_line("click 50 50 320 240"));
    EXPECT_EQ(other.said("click"), "click 40 40");
    ASSERT_TRUE(r.drawing().has_value()) << r.lumo.stderr_text();
    const auto later = sway.grab();
    ASSERT_TRUE(later.has_value());
    // Away from where the pointer now stands.
    EXPECT_EQ(later->pixel(100, 80), window_red);
    EXPECT_NE(later->pixel(250, 200), window_red);

    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"quit"})"));
    EXPECT_TRUE(r.lumo.read_until<Event::Exited>(5s).has_value());
    EXPECT_EQ(r.lumo.wait_exit(5s), 0);
}

// With 全屏时暂停播放 a fullscreen window pauses the play; back out of fullscreen, play and frames
// go on.
TEST(WallWaylandLive, AFullscreenWindowPausesThePlayUnderFsPauseAndItResumesAfter) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_PRIVATE_SWAY(sway);
    Renderer r(sway);
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"set_render_mode","mode":"fs_pause"})"));
    ASSERT_TRUE(r.lumo.write_line(load_renatus()));
    ASSERT_TRUE(r.lumo.read_until<Event::Loaded>(load_time).has_value()) << r.lumo.stderr_text();
    ASSERT_TRUE(r.drawing().has_value()) << r.lumo.stderr_text();

    TestWindow other(sway);
    ASSERT_TRUE(other.shown()) << other.child.stderr_text();
    ASSERT_TRUE(r.until_playing(true, 3s).has_value());
    EXPECT_FALSE(r.lumo.stderr_text().contains("[render] 遮挡暂停播放"));
    ASSERT_TRUE(sway.swaymsg({"[app_id=lumo-wayland-test-window]", "fullscreen", "enable"}));
    const auto paused = r.until_playing(false, 6s);
    ASSERT_TRUE(paused.has_value()) << r.lumo.stderr_text();
    EXPECT_TRUE(r.lumo.wait_for_stderr("[render] 遮挡暂停播放"));
    // The clock stands.
    const auto still = r.lumo.read_until<Event::Status>(3s);
    ASSERT_TRUE(still.has_value());
    EXPECT_FALSE(still->playing);
    const auto second = r.lumo.read_until<Event::Status>(3s);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->t_ms, still->t_ms);

    ASSERT_TRUE(sway.swaymsg({"[app_id=lumo-wayland-test-window]", "fullscreen", "disable"}));
    const auto resumed = r.until_playing(true, 6s);
    ASSERT_TRUE(resumed.has_value()) << r.lumo.stderr_text();
    EXPECT_TRUE(r.lumo.wait_for_stderr("[render] 遮挡恢复播放"));
    EXPECT_TRUE(r.drawing().has_value());
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"quit"})"));
    EXPECT_EQ(r.lumo.wait_exit(5s), 0);
}

TEST(WallWaylandLive, TheCompositorKilledEndsTheRendererWithTheErrorAtOnce) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_PRIVATE_SWAY(sway);
    Renderer r(sway);
    ASSERT_TRUE(r.lumo.write_line(load_renatus()));
    ASSERT_TRUE(r.lumo.read_until<Event::Loaded>(load_time).has_value()) << r.lumo.stderr_text();
    ASSERT_TRUE(r.drawing().has_value()) << r.lumo.stderr_text();
    sway.kill();
    const auto error = r.lumo.read_until<Event::Error>(lost_compositor_time);
    ASSERT_TRUE(error.has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(error->message, "Wayland 显示连接已断开");
    EXPECT_EQ(r.lumo.wait_exit(lost_compositor_time), 1);
}

// Two outputs side by side: the monitor list is the outputs, and the wallpaper goes on the one
// whose rectangle the load names, the other left as it was.
TEST(WallWaylandLive, OfTwoOutputsTheListNamesBothAndTheWallpaperGoesOnTheChosenOne) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_PRIVATE_SWAY(sway);
    ASSERT_TRUE(sway.swaymsg({"create_output"}));
    ASSERT_TRUE(sway.swaymsg({"output", "HEADLESS-2", "resolution", "320x240", "position", "320", "0"}));
    ASSERT_TRUE(sway.swaymsg({"output", "HEADLESS-1", "position", "0", "0"}));

    auto connection = wayland::Connection::open((sway.runtime() / sway.socket()).c_str());
    ASSERT_TRUE(connection.has_value()) << connection.error().message();
    EXPECT_EQ(desktop::output_monitors(**connection),
              (std::vector<desktop::MonitorRecord>{{"HEADLESS-1", 0, 0, 320, 240, true},
                                                   {"HEADLESS-2", 320, 0, 320, 240, false}}));

    Renderer r(sway);
    ASSERT_TRUE(r.lumo.write_line(load_renatus(R"(,"monitor":[320,0,320,240])")));
    EXPECT_EQ(r.lumo.read_until<Event::Ready>(load_time), (Event::Ready{320, 240, 60})) << r.lumo.stderr_text();
    ASSERT_TRUE(r.lumo.read_until<Event::Loaded>(load_time).has_value()) << r.lumo.stderr_text();
    ASSERT_TRUE(r.drawing().has_value()) << r.lumo.stderr_text();
    EXPECT_TRUE(r.lumo.wait_for_stderr("[attach] Wayland 背景层: 输出 HEADLESS-2 (320×240+320+0)"));
    const auto chosen = sway.grab("HEADLESS-2");
    const auto other = sway.grab("HEADLESS-1");
    ASSERT_TRUE(chosen.has_value() && other.has_value());
    EXPECT_LT(share_of(*chosen, empty_grey), 0.01);
    EXPECT_EQ(share_of(*other, empty_grey), 1.0);
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"quit"})"));
    EXPECT_EQ(r.lumo.wait_exit(5s), 0);
}

// A rectangle no output has any more (its monitor unplugged since the controller listed it):
// the wallpaper goes on the first output, as a missing monitor falls back to the first.
TEST(WallWaylandLive, AMonitorRectangleOfNoOutputFallsBackToTheFirstOutput) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_PRIVATE_SWAY(sway);
    Renderer r(sway);
    ASSERT_TRUE(r.lumo.write_line(load_renatus(R"(,"monitor":[640,0,320,240])")));
    EXPECT_EQ(r.lumo.read_until<Event::Ready>(load_time), (Event::Ready{320, 240, 60})) << r.lumo.stderr_text();
    ASSERT_TRUE(r.drawing().has_value()) << r.lumo.stderr_text();
    EXPECT_TRUE(r.lumo.wait_for_stderr("[attach] Wayland 背景层: 输出 HEADLESS-1 (320×240+0+0)"));
    const auto shot = sway.grab();
    ASSERT_TRUE(shot.has_value());
    EXPECT_LT(share_of(*shot, empty_grey), 0.01);
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"quit"})"));
    EXPECT_EQ(r.lumo.wait_exit(5s), 0);
}


} // namespace
} // namespace lumo::wall
