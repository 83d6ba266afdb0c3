// The built renderer under windows that cover its desktop: Xvfb with two 640 × 480 RandR
// monitors and openbox, Renatus on the second monitor, and a second client that covers it as
// the user's programs would (a full-screen window, another workspace, the screen saver, a
// monitor unplugged), and a file manager's desktop that comes up later and covers nothing.

#include "platform/desktop/x_desktop.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/openbox.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/screenshot.hpp"
#include "tools/testing/x_desktop_client.hpp"
#include "tools/testing/xvfb.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

// Xlib names a type Status by a macro; the event of that name is ours below.
#undef Status

#include <functional>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using lumo::testing::LumoRenderer;
using lumo::testing::TestMonitor;
using lumo::testing::XDesktopClient;
namespace fs = std::filesystem;

#ifdef LUMO_SANITIZED
constexpr auto load_time = 60s;
constexpr auto slow = 3;
#else
constexpr auto load_time = 20s;
constexpr auto slow = 1;
#endif
// The cover is seen within a second and settles for one more, and a status line comes every
// second: about 3 s, given room for a loaded machine (the bench measures it).
constexpr auto cover_time = 8s * slow;
// Drawing again: the window, the surface and the scene are built anew.
constexpr auto rebuild_time = 15s * slow;
// A few status lines.
constexpr auto a_while = 5s * slow;

fs::path renatus() {
    return lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz");
}

const TestMonitor monitor_a{"A", 0, 0, 640, 480};
const TestMonitor monitor_b{"B", 640, 0, 640, 480};

// A full-screen window over the second monitor, white; on a workspace when given.
XDesktopClient::WindowSpec full_screen_on_b(long workspace = -1) {
    return {.x = 700, .y = 20, .width = 200, .height = 200, .states = {"_NET_WM_STATE_FULLSCREEN"},
            .workspace = workspace};
}

// Renatus playing in the wallpaper window on the second monitor, under openbox.
struct CoverScene {
    CoverScene()
        : client(x.display()),
          lumo({}, lumo::testing::environment_with({{"DISPLAY", x.display()},
                                                    {"TMPDIR", temp.path().string()},
                                                    {"PULSE_SERVER", "unix:/nonexistent/pulse"}})) {}

    // Starts the track; false (with the reason) when it never shows.
    ::testing::AssertionResult start() {
        const std::string load = R"({"cmd":"load","path":")" + renatus().string() +
                                 R"(","diff":"insane","speed":1,"start":20000,"monitor":[640,0,640,480]})";
        if (!lumo.write_line(load)) return ::testing::AssertionFailure() << "no input";
        const auto ready = lumo.read_until<Event::Ready>(load_time);
        if (!ready) return ::testing::AssertionFailure() << "no ready: " << lumo.stderr_text();
        if (*ready != (Event::Ready{640, 480, 1})) return ::testing::AssertionFailure() << "ready " << ready->width;
        if (!lumo.read_until<Event::Loaded>(load_time)) return ::testing::AssertionFailure() << lumo.stderr_text();
        return drawing();
    }

    // The first status that passes `test`, read within `timeout`.
    std::optional<Event::Status> status_until(std::chrono::milliseconds timeout,
                                              const std::function<bool(const Event::Status&)>& test) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return std::nullopt;
            const auto status = lumo.read_until<Event::Status>(left);
            if (!status) return std::nullopt;
            if (test(*status)) return status;
        }
    }

    ::testing::AssertionResult drawing(std::chrono::milliseconds timeout = rebuild_time) {
        if (status_until(timeout, [](const Event::Status& s) { return s.fps > 0 && s.playing; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no frames: " << lumo.stderr_text();
    }

    // Covered under autopause: no frames, and the clock runs on.
    ::testing::AssertionResult undrawn_and_playing() {
        const auto first = status_until(cover_time, [](const Event::Status& s) { return s.fps == 0; });
        if (!first) return ::testing::AssertionFailure() << "still drawing: " << lumo.stderr_text();
        const auto later = status_until(a_while, [](const Event::Status&) { return true; });
        if (!later || later->fps != 0 || !later->playing || later->t_ms <= first->t_ms) {
            return ::testing::AssertionFailure() << "the clock stopped or drawing came back: " << lumo.stderr_text();
        }
        return ::testing::AssertionSuccess();
    }

    // Back from a cover that dropped the drawing: the window is made again.
    ::testing::AssertionResult back() {
        const auto ready = lumo.read_until<Event::Ready>(rebuild_time);
        if (!ready) return ::testing::AssertionFailure() << "no ready: " << lumo.stderr_text();
        return drawing();
    }

    bool saw_cover() const { return lumo.stderr_text().find("[render] 桌面遮挡: false → true") != std::string::npos; }

    lumo::testing::Xvfb x{"1280x480x24"};
    XDesktopClient client;
    std::optional<lumo::testing::Openbox> openbox;
    lumo::testing::TempDir temp;
    LumoRenderer lumo;
};

// Sets up the scene named `var`: two monitors, openbox, the track drawing.
#define LUMO_COVER_SCENE(var)                                                  \
    LUMO_REQUIRE_LUMO();                                                       \
    LUMO_REQUIRE_FIXTURE(renatus());                                           \
    LUMO_REQUIRE_PROGRAM("Xvfb");                                              \
    LUMO_REQUIRE_PROGRAM("openbox");                                           \
    CoverScene var;                                                            \
    ASSERT_TRUE(var.x.ok() && var.client.ok());                                \
    var.client.set_monitors({monitor_a, monitor_b});                           \
    var.openbox.emplace(var.x.display());                                      \
    ASSERT_TRUE(var.openbox->ok()) << "openbox did not start";                 \
    ASSERT_TRUE(var.start())

TEST(WallCoverLive, AutopauseStopsDrawingUnderAFullScreenWindowOfItsWorkspaceOnly) {
    LUMO_COVER_SCENE(scene);

    // A full-screen window on the other monitor hides nothing of ours.
    const Window left = scene.client.show({.x = 20, .y = 20, .states = {"_NET_WM_STATE_FULLSCREEN"}});
    // One on the second workspace does not count while the first is shown.
    const Window elsewhere = scene.client.show(full_screen_on_b(1));
    EXPECT_TRUE(scene.drawing(a_while));
    EXPECT_TRUE(scene.drawing(a_while));
    EXPECT_FALSE(scene.saw_cover()) << scene.lumo.stderr_text();

    // Switching to it does.
    scene.client.switch_workspace(1);
    EXPECT_TRUE(scene.undrawn_and_playing());
    scene.client.switch_workspace(0);
    EXPECT_TRUE(scene.back());

    // On this workspace: covered; moved off the monitor: drawn again, the frame where it stood.
    const Window cover = scene.client.show(full_screen_on_b());
    EXPECT_TRUE(scene.undrawn_and_playing());
    scene.client.destroy(cover);
    EXPECT_TRUE(scene.back());
    const auto shot = lumo::testing::grab_screen(scene.x.display(), 640, 0, 640, 480);
    ASSERT_TRUE(shot.has_value());
    std::size_t white = 0;
    for (std::uint32_t y = 0; y < shot->height; y += 8) {
        for (std::uint32_t x = 0; x < shot->width; x += 8) {
            const auto p = shot->pixel(x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
        }
    }
    EXPECT_LT(white, std::size_t{80 * 60 / 10}) << "the cover's white still shows";
    scene.client.destroy(elsewhere);
    scene.client.destroy(left);
}

TEST(WallCoverLive, FsPausePausesTheTrackAndFsSleepAlsoStopsDrawing) {
    LUMO_COVER_SCENE(scene);

    ASSERT_TRUE(scene.lumo.write_line(R"({"cmd":"set_render_mode","mode":"fs_pause"})"));
    Window cover = scene.client.show(full_screen_on_b());
    const auto paused = scene.status_until(cover_time, [](const Event::Status& s) { return !s.playing; });
    ASSERT_TRUE(paused.has_value()) << scene.lumo.stderr_text();
    EXPECT_TRUE(scene.status_until(a_while, [](const Event::Status& s) { return !s.playing && s.fps > 0; }))
        << "fs_pause draws on: " << scene.lumo.stderr_text();
    scene.client.destroy(cover);
    EXPECT_TRUE(scene.drawing(cover_time));

    ASSERT_TRUE(scene.lumo.write_line(R"({"cmd":"set_render_mode","mode":"fs_sleep"})"));
    cover = scene.client.show(full_screen_on_b());
    const auto asleep =
        scene.status_until(cover_time, [](const Event::Status& s) { return !s.playing && s.fps == 0; });
    ASSERT_TRUE(asleep.has_value()) << scene.lumo.stderr_text();
    const auto still = scene.status_until(a_while, [](const Event::Status&) { return true; });
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->t_ms, asleep->t_ms) << "the clock stands";
    EXPECT_EQ(still->fps, 0u);
    scene.client.destroy(cover);
    EXPECT_TRUE(scene.back());

    // The screen saver covers every monitor.
    scene.client.force_screen_saver(true);
    EXPECT_TRUE(scene.status_until(cover_time, [](const Event::Status& s) { return !s.playing && s.fps == 0; }))
        << scene.lumo.stderr_text();
    scene.client.force_screen_saver(false);
    EXPECT_TRUE(scene.back());
}

TEST(WallCoverLive, AnUnpluggedMonitorStopsTheDrawingUntilItIsBack) {
    LUMO_COVER_SCENE(scene);
    scene.client.delete_monitor(monitor_b.name);
    EXPECT_TRUE(scene.undrawn_and_playing());
    scene.client.set_monitors({monitor_a, monitor_b});
    EXPECT_TRUE(scene.back());
}

// An opaque file manager's desktop over both monitors after the load: openbox maps it over the
// wallpaper, the upkeep puts the wallpaper back directly above it within its second (the icons
// hidden, said once), and the track draws on in the same window: no reload, no cover, no debug
// window.
TEST(WallCoverLive, AFileManagerDesktopAfterTheLoadCoversNothingAndHasTheWallpaperOverIt) {
    LUMO_COVER_SCENE(scene);
    auto opened = desktop::XDesktop::open(scene.x.display().c_str());
    ASSERT_TRUE(opened.has_value());
    desktop::XDesktop& d = **opened;
    const auto under_ours = [&] {
        const auto s = d.read(0);
        desktop::WindowId under = 0;
        for (const auto& c : s.stacking) {
            if (c.desktop_type && c.pid == static_cast<std::uint32_t>(scene.lumo.pid())) return under;
            under = c.id;
        }
        return desktop::WindowId{0};
    };
    const Window fm = scene.client.show({.x = 0, .y = 0, .width = 1280, .height = 480,
                                         .type = "_NET_WM_WINDOW_TYPE_DESKTOP", .wm_class = "Pcmanfm"});
    const auto shown = std::chrono::steady_clock::now();
    while (under_ours() != fm && std::chrono::steady_clock::now() - shown < cover_time) std::this_thread::sleep_for(50ms);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown);
    ASSERT_EQ(under_ours(), fm) << scene.lumo.stderr_text();
    // The upkeep's second and the window manager's answer, with room for a loaded machine.
    EXPECT_LE(took, 2s * slow + 2s) << took.count() << " ms";
    const auto error = scene.lumo.read_until<Event::Error>(cover_time);
    ASSERT_TRUE(error.has_value()) << scene.lumo.stderr_text();
    EXPECT_EQ(error->message, "Pcmanfm 的桌面图标在 Lumo 播放时被壁纸遮住;要保留图标,请打开 设置 → 系统 → 调试窗口");
    EXPECT_TRUE(scene.drawing());
    // Gone again: the wallpaper stays and draws on, nothing said.
    scene.client.destroy(fm);
    const auto until = std::chrono::steady_clock::now() + a_while;
    std::uint32_t frames = 0;
    while (std::chrono::steady_clock::now() < until) {
        const auto event = scene.lumo.read_event(1500ms);
        ASSERT_TRUE(event.has_value()) << scene.lumo.stderr_text();
        EXPECT_TRUE(event->get_if<Event::Status>() != nullptr) << scene.lumo.stderr_text();
        if (const auto* status = event->get_if<Event::Status>()) frames += status->fps;
    }
    EXPECT_GT(frames, 0u);
    EXPECT_FALSE(scene.saw_cover()) << scene.lumo.stderr_text();
    const auto log = scene.lumo.stderr_text();
    EXPECT_EQ(log.find("窗口就绪,已附加桌面"), log.rfind("窗口就绪,已附加桌面")) << "one window all along";
    EXPECT_EQ(log.find("[attach] 桌面挂接失败"), std::string::npos);
}

} // namespace
} // namespace lumo::wall
