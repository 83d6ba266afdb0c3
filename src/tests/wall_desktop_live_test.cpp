// The built renderer on a private X desktop: Xvfb with two 640 × 480 RandR monitors and
// openbox. Renatus on the second monitor: the wallpaper window below everything, destroyed
// from outside and back; and the desktops that refuse it: no window manager, a file manager's
// desktop, no display, the server killed.

#include "platform/desktop/desktop_rules.hpp"
#include "platform/desktop/x_desktop.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/openbox.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/x_desktop_client.hpp"
#include "tools/testing/xvfb.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <X11/extensions/shape.h>
// Xlib names a type Status by a macro; the event of that name is ours below.
#undef Status

#include <algorithm>
#include <thread>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using lumo::testing::LumoRenderer;
using lumo::testing::TestMonitor;
using lumo::testing::XDesktopClient;
namespace fs = std::filesystem;

#ifdef LUMO_SANITIZED
constexpr auto load_time = 60s;
// A sanitized renderer beside other sanitized tests can be a few seconds into one frame when its
// X server goes, and notices at the frame's end.
constexpr auto lost_display_time = 8s;
#else
constexpr auto load_time = 20s;
constexpr auto lost_display_time = 1s;
#endif

fs::path renatus() {
    return lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz");
}

std::string load_on_right(const std::string& extra = "") {
    return R"({"cmd":"load","path":")" + renatus().string() +
           R"(","diff":"insane","speed":1,"start":0,"monitor":[640,0,640,480])" + extra + "}";
}

struct Desktop2 {
    explicit Desktop2(const lumo::testing::Xvfb& x) : client(x.display()) {
        client.set_monitors({TestMonitor{"A", 0, 0, 640, 480}, TestMonitor{"B", 640, 0, 640, 480}});
    }
    XDesktopClient client;
};

struct Renderer {
    // No display: DISPLAY unset.
    explicit Renderer(std::optional<std::string> display)
        : lumo({}, lumo::testing::environment_with({{"DISPLAY", std::move(display)},
                                                    {"TMPDIR", temp.path().string()},
                                                    {"PULSE_SERVER", "unix:/nonexistent/pulse"}})) {}
    lumo::testing::TempDir temp;
    LumoRenderer lumo;
};

// The renderer's wallpaper window as the window manager lists it.
std::optional<desktop::Client> wallpaper_of(desktop::XDesktop& d, std::uint32_t pid) {
    const auto s = d.read(0);
    for (const auto& c : s.stacking) {
        if (c.readable && c.desktop_type && c.pid == pid) return c;
    }
    return std::nullopt;
}

TEST(WallDesktopLive, RenatusOnTheSecondMonitorGoesBelowEverythingAndComesBackWhenDestroyed) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_PRIVATE_XVFB(x, "1280x480x24");
    Desktop2 desk(x);
    ASSERT_TRUE(desk.client.ok());
    LUMO_PRIVATE_OPENBOX(openbox, x);
    auto opened = desktop::XDesktop::open(x.display().c_str());
    ASSERT_TRUE(opened.has_value());
    desktop::XDesktop& d = **opened;

    Renderer r(x.display());
    ASSERT_TRUE(r.lumo.write_line(load_on_right()));
    const auto ready = r.lumo.read_until<Event::Ready>(load_time);
    ASSERT_TRUE(ready.has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(*ready, (Event::Ready{640, 480, 1}));
    ASSERT_TRUE(r.lumo.read_until<Event::Loaded>(load_time).has_value()) << r.lumo.stderr_text();

    const auto wall = wallpaper_of(d, static_cast<std::uint32_t>(r.lumo.pid()));
    ASSERT_TRUE(wall.has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(wall->frame(), (desktop::Rect{640, 0, 640, 480}));
    EXPECT_EQ(wall->workspace, desktop::all_workspaces);
    EXPECT_TRUE(wall->viewable);
    const auto s = d.read(wall->id);
    EXPECT_EQ(desktop::own_stacking(s).state, desktop::Stacking::Lowest);
    EXPECT_EQ(s.stacking.front().id, wall->id);
    int count = -1;
    int ordering = 0;
    XRectangle* input = XShapeGetRectangles(desk.client.display(), wall->id, ShapeInput, &count, &ordering);
    if (input != nullptr) XFree(input);
    EXPECT_EQ(count, 0);

    // A window of another client that comes up after the wallpaper and is destroyed again.
    const Window other = desk.client.show({.x = 700, .y = 20});
    desk.client.destroy(other);

    // Destroyed by another client: detached, and back 3 s later.
    desk.client.destroy(wall->id);
    EXPECT_TRUE(r.lumo.read_until<Event::Detached>(2s).has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(r.lumo.read_until<Event::Ready>(4s + load_time / 4), (Event::Ready{640, 480, 1})) << r.lumo.stderr_text();

    r.lumo.close_stdin();
    EXPECT_EQ(r.lumo.wait_exit(10s), 0);
}

// Every window the renderer makes again after a destroy can be destroyed from outside too: the
// reload's window five times over, and the renderer still answers.
TEST(WallDesktopLive, AWindowDestroyedFiveTimesInARowComesBackEachTime) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_PRIVATE_XVFB(x, "1280x480x24");
    Desktop2 desk(x);
    ASSERT_TRUE(desk.client.ok());
    LUMO_PRIVATE_OPENBOX(openbox, x);
    auto opened = desktop::XDesktop::open(x.display().c_str());
    ASSERT_TRUE(opened.has_value());
    desktop::XDesktop& d = **opened;

    Renderer r(x.display());
    ASSERT_TRUE(r.lumo.write_line(load_on_right()));
    ASSERT_TRUE(r.lumo.read_until<Event::Ready>(load_time).has_value()) << r.lumo.stderr_text();
    ASSERT_TRUE(r.lumo.read_until<Event::Loaded>(load_time).has_value()) << r.lumo.stderr_text();
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(fmt::format("destroy {}", round));
        // The reloaded track draws its first frames into the new window before it goes.
        ASSERT_TRUE(r.lumo.read_until<Event::Status>(3s).has_value()) << r.lumo.stderr_text();
        const auto wall = wallpaper_of(d, static_cast<std::uint32_t>(r.lumo.pid()));
        ASSERT_TRUE(wall.has_value()) << r.lumo.stderr_text();
        desk.client.destroy(wall->id);
        // Beside many other tests a frame of the new window's first seconds has taken several
        // seconds on llvmpipe: the destroy is seen at its end.
        ASSERT_TRUE(r.lumo.read_until<Event::Detached>(load_time / 2).has_value()) << r.lumo.stderr_text();
        ASSERT_TRUE(r.lumo.read_until<Event::Ready>(4s + load_time / 4).has_value()) << r.lumo.stderr_text();
        ASSERT_TRUE(r.lumo.read_until<Event::Loaded>(load_time).has_value()) << r.lumo.stderr_text();
    }
    EXPECT_NE(r.lumo.stderr_text().find("壁纸窗口被外部销毁,3 后重挂桌面"), std::string::npos);
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"quit"})"));
    EXPECT_TRUE(r.lumo.read_until<Event::Exited>(3s).has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(r.lumo.wait_exit(3s), 0);
}

TEST(WallDesktopLive, DesktopsThatRefuseTheWallpaperWindow) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    const std::string fallback = "桌面壁纸层不可用,已退回调试窗口播放(设置 → 画面 → 调试窗口可控制): ";
    {
        // No window manager: the debug window plays it.
        LUMO_PRIVATE_XVFB(x, "1280x480x24");
        Renderer r(x.display());
        ASSERT_TRUE(r.lumo.write_line(load_on_right()));
        const auto error = r.lumo.read_until<Event::Error>(load_time);
        ASSERT_TRUE(error.has_value()) << r.lumo.stderr_text();
        EXPECT_EQ(error->message, fallback + "没有支持桌面类型窗口的 EWMH 窗口管理器");
        EXPECT_EQ(r.lumo.read_until<Event::Ready>(load_time), (Event::Ready{1280, 720, 1}));
        EXPECT_TRUE(r.lumo.read_until<Event::Loaded>(load_time).has_value());
    }
    {
        // A file manager's desktop over the monitor, before the load and after it.
        LUMO_PRIVATE_XVFB(x, "1280x480x24");
        Desktop2 desk(x);
        LUMO_PRIVATE_OPENBOX(openbox, x);
        const Window fm = desk.client.show({.x = 0, .y = 0, .width = 1280, .height = 480,
                                            .type = "_NET_WM_WINDOW_TYPE_DESKTOP", .wm_class = "Pcmanfm"});
        Renderer r(x.display());
        ASSERT_TRUE(r.lumo.write_line(load_on_right()));
        const auto error = r.lumo.read_until<Event::Error>(load_time);
        ASSERT_TRUE(error.has_value()) << r.lumo.stderr_text();
        EXPECT_EQ(error->message, fallback + fmt::format("桌面已由 Pcmanfm(窗口 0x{:x})绘制,壁纸不覆盖它的桌面图标", fm));
        EXPECT_TRUE(r.lumo.read_until<Event::Ready>(load_time).has_value());
        desk.client.destroy(fm);
    }
    {
        // No display at all: one error, the track plays undrawn.
        Renderer r(std::nullopt);
        ASSERT_TRUE(r.lumo.write_line(load_on_right()));
        const auto error = r.lumo.read_until<Event::Error>(load_time);
        ASSERT_TRUE(error.has_value()) << r.lumo.stderr_text();
        EXPECT_EQ(error->message, "创建壁纸窗口失败: 没有可用的 X11 显示(DISPLAY 未设置或无法连接)");
        EXPECT_TRUE(r.lumo.read_until<Event::Loaded>(load_time).has_value());
        const auto status = r.lumo.read_until<Event::Status>(3s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->fps, 0u);
        EXPECT_FALSE(r.lumo.read_until<Event::Error>(2s).has_value()) << "one error only";
    }
}

TEST(WallDesktopLive, TheXServerKilledEndsTheRendererWithAnError) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    std::optional<Renderer> r;
    {
        LUMO_PRIVATE_XVFB(x, "1280x480x24");
        Desktop2 desk(x);
        LUMO_PRIVATE_OPENBOX(openbox, x);
        r.emplace(x.display());
        ASSERT_TRUE(r->lumo.write_line(load_on_right()));
        ASSERT_TRUE(r->lumo.read_until<Event::Ready>(load_time).has_value()) << r->lumo.stderr_text();
        ASSERT_TRUE(r->lumo.read_until<Event::Loaded>(load_time).has_value());
        openbox.stop();
    }  // the server goes here
    const auto error = r->lumo.read_until<Event::Error>(lost_display_time);
    ASSERT_TRUE(error.has_value()) << r->lumo.stderr_text();
    EXPECT_EQ(error->message, "X 显示连接已断开");
    EXPECT_EQ(r->lumo.wait_exit(1s), 1);
}

// Whatever the renderer is doing when its display goes (a load, a frame, a present), it says so
// and ends: ten times, at moments spread over the first seconds of a playing track.
TEST(WallDesktopLive, TheXServerKilledAtAnyMomentEndsTheRendererWithAnError) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    for (int round = 0; round < 10; ++round) {
        const auto moment = std::chrono::milliseconds(round * 173 % 1500);
        SCOPED_TRACE(fmt::format("round {}, {} ms after the load", round, moment.count()));
        std::optional<Renderer> r;
        {
            LUMO_PRIVATE_XVFB(x, "1280x480x24");
            Desktop2 desk(x);
            LUMO_PRIVATE_OPENBOX(openbox, x);
            r.emplace(x.display());
            ASSERT_TRUE(r->lumo.write_line(load_on_right()));
            ASSERT_TRUE(r->lumo.read_until<Event::Loaded>(load_time).has_value()) << r->lumo.stderr_text();
            std::this_thread::sleep_for(moment);
            openbox.stop();
        }  // the server goes here
        // The window manager went a moment before its server: the renderer may have given up the
        // desktop for the debug window first.
        const auto lost = [&] {
            const auto deadline = std::chrono::steady_clock::now() + lost_display_time;
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                const auto error = r->lumo.read_until<Event::Error>(std::max(left, 0ms));
                if (!error || error->message == "X 显示连接已断开") return error.has_value();
            }
        }();
        EXPECT_TRUE(lost) << r->lumo.stderr_text();
        EXPECT_EQ(r->lumo.wait_exit(1s), 1) << r->lumo.stderr_text();
    }
}

} // namespace
} // namespace lumo::wall
