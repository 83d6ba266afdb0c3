// The built renderer on a private X desktop: Xvfb with two 640 × 480 RandR monitors and
// openbox. Renatus on the second monitor: the wallpaper window below everything, destroyed
// from outside and back; directly above pcmanfm's opaque desktop, started before the renderer
// and again after it; directly below a 32-bit desktop under xcompmgr, the play showing through
// it; and the desktops that refuse it: no window manager, no display, the server killed.

#include "platform/desktop/desktop_rules.hpp"
#include "platform/desktop/x_desktop.hpp"
// Before Xlib, which names a type Status by a macro.
#include "src/protocol/event.hpp"
#include "tools/testing/compositor.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/openbox.hpp"
#include "tools/testing/pcmanfm_desktop.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/screenshot.hpp"
#include "tools/testing/x_desktop_client.hpp"
#include "tools/testing/xvfb.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <X11/extensions/shape.h>
// Xlib names a type Status by a macro; the event of that name is ours below.
#undef Status

#include <algorithm>
#include <cstdio>
#include <set>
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

// The screen as a PNG in LUMO_SCREENSHOT_DIR, when that is set, for a person to look at.
void screenshot(const lumo::testing::Xvfb& x, const char* name) {
    if (const char* out = std::getenv("LUMO_SCREENSHOT_DIR")) {
        lumo::testing::grab_screen_png(x.display(), 0, 0, 1280, 480, fs::path(out) / name);
    }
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
    screenshot(x, "openbox_alone_with_lumo.png");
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

// Every event that comes within the time.
std::vector<Event> events_for(LumoRenderer& lumo, std::chrono::milliseconds time) {
    std::vector<Event> out;
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return out;
        auto event = lumo.read_event(left);
        if (!event) return out;
        out.push_back(std::move(*event));
    }
}

// Every event up to and with the first of the kind; none of the kind within the time: what came.
template <class Kind>
std::vector<Event> events_until(LumoRenderer& lumo, std::chrono::milliseconds time) {
    std::vector<Event> out;
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto event = lumo.read_event(std::max(left, 0ms));
        if (!event) return out;
        out.push_back(std::move(*event));
        if (out.back().get_if<Kind>() != nullptr) return out;
    }
}

// A status that counts frames drawn comes within the time.
bool drawing(LumoRenderer& lumo, std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const auto status = lumo.read_until<Event::Status>(std::max(left, 0ms));
        if (!status) return false;
        if (status->fps > 0) return true;
    }
}

template <class Kind>
std::size_t count_of(const std::vector<Event>& events) {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [](const Event& e) { return e.get_if<Kind>() != nullptr; }));
}

// The windows directly under and over ours in the window manager's list (0: none).
std::pair<desktop::WindowId, desktop::WindowId> neighbours(desktop::XDesktop& d, desktop::WindowId own) {
    const auto s = d.read(own);
    for (std::size_t i = 0; i < s.stacking.size(); ++i) {
        if (s.stacking[i].id != own) continue;
        return {i > 0 ? s.stacking[i - 1].id : 0, i + 1 < s.stacking.size() ? s.stacking[i + 1].id : 0};
    }
    return {0, 0};
}

// Waits until the wallpaper stands directly above one of `below` (the time it took), or gives up.
std::optional<std::chrono::milliseconds> until_directly_above(desktop::XDesktop& d, desktop::WindowId own,
                                                              const std::vector<Window>& below,
                                                              std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto under = neighbours(d, own).first;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (std::find(below.begin(), below.end(), under) != below.end()) return took;
        if (took >= limit) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
}

// Only desktop-type windows under ours.
bool lowest_but_desktops(desktop::XDesktop& d, desktop::WindowId own) {
    return desktop::own_stacking(d.read(own)).state == desktop::Stacking::Lowest;
}

// pcmanfm's desktop as LXDE starts it, before the renderer: the wallpaper goes directly above its
// window (the icons hidden, said once), never to the debug window; pcmanfm ended, the wallpaper
// stays; started again, the wallpaper is back above its new window within a few seconds, without
// a reload and without a second notice.
TEST(WallDesktopLive, PcmanfmsOpaqueDesktopHasTheWallpaperDirectlyAboveItAndFollowsItsRestart) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_PRIVATE_XVFB(x, "1280x480x24");
    Desktop2 desk(x);
    ASSERT_TRUE(desk.client.ok());
    LUMO_PRIVATE_OPENBOX(openbox, x);
    auto opened = desktop::XDesktop::open(x.display().c_str());
    ASSERT_TRUE(opened.has_value());
    desktop::XDesktop& d = **opened;
    // One desktop window per monitor.
    LUMO_PCMANFM_DESKTOP(pcmanfm, x, 2);
    const Window other = desk.client.show({.x = 700, .y = 300, .width = 200, .height = 100});
    screenshot(x, "pcmanfm_before_lumo.png");

    Renderer r(x.display());
    ASSERT_TRUE(r.lumo.write_line(load_on_right()));
    const auto ready = r.lumo.read_until<Event::Ready>(load_time);
    ASSERT_TRUE(ready.has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(*ready, (Event::Ready{640, 480, 1})) << "the wallpaper, not the debug window";
    const auto first = events_until<Event::Loaded>(r.lumo, load_time);
    const std::string notice = "pcmanfm 的桌面图标在 Lumo 播放时被壁纸遮住;要保留图标,请打开 设置 → 系统 → 调试窗口";
    std::vector<std::string> errors;
    for (const auto& e : first) {
        if (const auto* error = e.get_if<Event::Error>()) errors.push_back(error->message);
    }
    EXPECT_EQ(errors, std::vector<std::string>{notice}) << r.lumo.stderr_text();
    EXPECT_EQ(count_of<Event::Loaded>(first), 1u) << r.lumo.stderr_text();
    EXPECT_NE(r.lumo.stderr_text().find("[attach] " + notice), std::string::npos);

    const auto wall = wallpaper_of(d, static_cast<std::uint32_t>(r.lumo.pid()));
    ASSERT_TRUE(wall.has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(wall->frame(), (desktop::Rect{640, 0, 640, 480}));
    const auto fm_windows = pcmanfm->windows();
    EXPECT_NE(std::find(fm_windows.begin(), fm_windows.end(), neighbours(d, wall->id).first), fm_windows.end())
        << "directly above pcmanfm's desktop";
    EXPECT_TRUE(lowest_but_desktops(d, wall->id));
    const auto s = d.read(wall->id);
    const auto other_at = std::find_if(s.stacking.begin(), s.stacking.end(), [&](const auto& c) { return c.id == other; });
    const auto wall_at = std::find_if(s.stacking.begin(), s.stacking.end(), [&](const auto& c) { return c.id == wall->id; });
    EXPECT_LT(wall_at, other_at) << "below the other windows";
    EXPECT_TRUE(drawing(r.lumo, load_time)) << r.lumo.stderr_text();
    screenshot(x, "pcmanfm_with_lumo.png");

    // pcmanfm ends: the wallpaper stays where it is, drawing, with nothing said.
    pcmanfm.reset();
    const auto alone = events_for(r.lumo, 3s);
    EXPECT_EQ(count_of<Event::Error>(alone) + count_of<Event::Detached>(alone) + count_of<Event::Ready>(alone), 0u)
        << r.lumo.stderr_text();
    const auto still = wallpaper_of(d, static_cast<std::uint32_t>(r.lumo.pid()));
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->id, wall->id);
    EXPECT_TRUE(still->viewable);
    EXPECT_TRUE(lowest_but_desktops(d, wall->id));
    EXPECT_TRUE(drawing(r.lumo, 5s)) << r.lumo.stderr_text();
    screenshot(x, "pcmanfm_ended_lumo.png");

    // Started again after the renderer: ours stands directly above its new window (openbox maps
    // that one below ours; the upkeep puts ours back where another window manager does not).
    LUMO_PCMANFM_DESKTOP(again, x, 2);
    const auto took = until_directly_above(d, wall->id, again->windows(), 10s);
    ASSERT_TRUE(took.has_value()) << r.lumo.stderr_text();
    // Within the 2 s it is meant to take (the upkeep's second and the window manager's answer),
    // with room for a loaded machine.
    EXPECT_LE(*took, 5s) << took->count() << " ms";
    const auto later = events_for(r.lumo, 3s);
    EXPECT_EQ(count_of<Event::Error>(later) + count_of<Event::Detached>(later) + count_of<Event::Ready>(later), 0u)
        << "told once, never reloaded: " << r.lumo.stderr_text();
    EXPECT_GT(count_of<Event::Status>(later), 0u);
    EXPECT_EQ(wallpaper_of(d, static_cast<std::uint32_t>(r.lumo.pid()))->id, wall->id);
    screenshot(x, "pcmanfm_again_with_lumo.png");

    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"quit"})"));
    EXPECT_TRUE(r.lumo.read_until<Event::Exited>(3s).has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(r.lumo.wait_exit(3s), 0);
}

// A file manager's 32-bit desktop under xcompmgr, see-through but for one "icon": the wallpaper
// goes directly below it, nothing is said, and the screen shows the play through it, the icon
// over it. With xcompmgr ended the desktop is opaque: the wallpaper follows it to above it.
TEST(WallDesktopLive, ASeeThroughIconDesktopUnderACompositorShowsThePlayThroughIt) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_REQUIRE_PROGRAM("ffmpeg");
    LUMO_PRIVATE_XVFB(x, "1280x480x24");
    Desktop2 desk(x);
    ASSERT_TRUE(desk.client.ok());
    LUMO_PRIVATE_OPENBOX(openbox, x);
    LUMO_PRIVATE_COMPOSITOR(compositor, x);
    auto opened = desktop::XDesktop::open(x.display().c_str());
    ASSERT_TRUE(opened.has_value());
    desktop::XDesktop& d = **opened;
    const Window icons = desk.client.show({.x = 0, .y = 0, .width = 1280, .height = 480,
                                           .type = "_NET_WM_WINDOW_TYPE_DESKTOP", .wm_class = "Xfdesktop", .argb = true});
    // An opaque magenta icon on each monitor.
    for (const int left : {20, 660}) desk.client.fill(icons, left, 20, 64, 64, 0xFFFF00FFul);

    Renderer r(x.display());
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"load","path":")" + renatus().string() +
                                  R"(","diff":"insane","speed":1,"start":20000,"monitor":[640,0,640,480]})"));
    EXPECT_EQ(r.lumo.read_until<Event::Ready>(load_time), (Event::Ready{640, 480, 1})) << r.lumo.stderr_text();
    const auto first = events_until<Event::Loaded>(r.lumo, load_time);
    EXPECT_EQ(count_of<Event::Error>(first), 0u) << r.lumo.stderr_text();
    EXPECT_EQ(count_of<Event::Loaded>(first), 1u) << r.lumo.stderr_text();
    const auto wall = wallpaper_of(d, static_cast<std::uint32_t>(r.lumo.pid()));
    ASSERT_TRUE(wall.has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(neighbours(d, wall->id), std::pair(desktop::WindowId{0}, desktop::WindowId{icons})) << "directly below it";
    ASSERT_TRUE(drawing(r.lumo, load_time)) << r.lumo.stderr_text();
    screenshot(x, "see_through_desktop_with_lumo.png");

    const auto shot = lumo::testing::grab_screen(x.display(), 0, 0, 1280, 480);
    ASSERT_TRUE(shot.has_value());
    const auto is_magenta = [](std::array<std::uint8_t, 4> p) { return p[0] >= 250 && p[1] <= 5 && p[2] >= 250; };
    EXPECT_TRUE(is_magenta(shot->pixel(50, 50))) << "the icon on the first monitor";
    EXPECT_TRUE(is_magenta(shot->pixel(690, 50))) << "the icon over the play";
    // Through the rest: on the first monitor the compositing manager's own flat root, on the
    // second the play's frame: hardly ever that colour, and many colours.
    const auto root = shot->pixel(320, 300);
    std::uint32_t flat_left = 0;
    std::uint32_t not_root_right = 0;
    std::set<std::uint32_t> colours;
    std::uint32_t samples = 0;
    for (std::uint32_t y = 120; y < 480; y += 8) {
        for (std::uint32_t x0 = 0; x0 < 640; x0 += 8) {
            ++samples;
            const auto p = shot->pixel(640 + x0, y);
            if (shot->pixel(x0, y) == root) ++flat_left;
            if (p != root) ++not_root_right;
            colours.insert(static_cast<std::uint32_t>(p[0] >> 4) << 8 | static_cast<std::uint32_t>(p[1] >> 4) << 4 | (p[2] >> 4));
        }
    }
    EXPECT_EQ(flat_left, samples);
    EXPECT_GE(not_root_right, samples * 9 / 10);
    EXPECT_GT(colours.size(), 20u);

    // The compositing manager ends: the desktop is opaque now, and the wallpaper goes directly
    // above it in the same window, said once.
    compositor.stop();
    const auto took = until_directly_above(d, wall->id, {icons}, 10s);
    ASSERT_TRUE(took.has_value()) << r.lumo.stderr_text();
    EXPECT_LE(*took, 5s) << took->count() << " ms";
    const auto error = r.lumo.read_until<Event::Error>(3s);
    ASSERT_TRUE(error.has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(error->message, "Xfdesktop 的桌面图标在 Lumo 播放时被壁纸遮住;要保留图标,请打开 设置 → 系统 → 调试窗口");
    EXPECT_EQ(wallpaper_of(d, static_cast<std::uint32_t>(r.lumo.pid()))->id, wall->id);
    screenshot(x, "see_through_desktop_compositor_ended.png");
    r.lumo.close_stdin();
    EXPECT_EQ(r.lumo.wait_exit(10s), 0);
}

TEST(WallDesktopLive, DesktopsThatRefuseTheWallpaperWindow) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    const std::string fallback = "桌面壁纸层不可用,已退回调试窗口播放(设置 → 系统 → 调试窗口可控制): ";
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
