// The built renderer under windows that cover its desktop: Xvfb with two 640 × 480 RandR
// monitors and openbox, Renatus on the second monitor, and a second client that covers it as
// the user's programs would (a full-screen window, another workspace, the screen saver, a
// monitor unplugged, a file manager's desktop that comes up later).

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

TEST(WallCoverLive, AFileManagerDesktopAfterTheLoadSendsTheTrackToTheDebugWindow) {
    LUMO_COVER_SCENE(scene);
    const Window fm = scene.client.show({.x = 0, .y = 0, .width = 1280, .height = 480,
                                         .type = "_NET_WM_WINDOW_TYPE_DESKTOP", .wm_class = "Pcmanfm"});
    const auto error = scene.lumo.read_until<Event::Error>(cover_time);
    ASSERT_TRUE(error.has_value()) << scene.lumo.stderr_text();
    EXPECT_EQ(error->message,
              fmt::format("桌面壁纸层不可用,已退回调试窗口播放(设置 → 画面 → 调试窗口可控制): "
                          "桌面已由 Pcmanfm(窗口 0x{:x})绘制,壁纸不覆盖它的桌面图标",
                          fm));
    EXPECT_EQ(scene.lumo.read_until<Event::Ready>(load_time), (Event::Ready{1280, 720, 1})) << scene.lumo.stderr_text();
    EXPECT_TRUE(scene.drawing());
}

} // namespace
} // namespace lumo::wall
