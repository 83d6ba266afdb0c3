// The desktop readings on a private Xvfb with openbox: two 640 × 480 RandR monitors, windows
// of a second client that cover them or not or draw icon desktops, and a wallpaper window made
// as the renderer does.

#include "platform/desktop/desktop_rules.hpp"
#include "platform/desktop/x_desktop.hpp"
#include "tools/testing/compositor.hpp"
#include "tools/testing/openbox.hpp"
#include "tools/testing/x_desktop_client.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>

#include <X11/extensions/shape.h>

#include <chrono>
#include <thread>

namespace lumo::desktop {
namespace {

const Rect left{0, 0, 640, 480};
const Rect right{640, 0, 640, 480};
const Rect both{0, 0, 1280, 480};

using testing::TestMonitor;
using testing::XDesktopClient;

// A wallpaper window as the renderer makes it: desktop type, at its rectangle, then shown.
Window make_wallpaper(XDesktopClient& client, XDesktop& desktop, const Rect& rect) {
    Display* d = client.display();
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(d, DefaultScreen(d));
    Window w = XCreateWindow(d, client.root(), rect.x, rect.y, static_cast<unsigned>(rect.width),
                             static_cast<unsigned>(rect.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel, &a);
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PMinSize | PMaxSize;
    hints.x = rect.x;
    hints.y = rect.y;
    hints.width = hints.min_width = hints.max_width = rect.width;
    hints.height = hints.min_height = hints.max_height = rect.height;
    XSetWMNormalHints(d, w, &hints);
    Atom type = client.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    XChangeProperty(d, w, client.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    XSync(d, False);
    EXPECT_TRUE(desktop.set_wallpaper_properties(w).has_value());
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

// The window manager answers a map, a state or a workspace switch in its own time, later on a
// loaded machine: read until `rect` is covered (or not) as expected, for at most five seconds,
// and give the last reading.
Snapshot read_until(XDesktop& desktop, Window wall, const Rect& rect, bool covered) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Snapshot s = desktop.read(wall);
    while (desktop_covered(s, rect) != covered && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s = desktop.read(wall);
    }
    return s;
}

std::vector<Atom> atoms_of(XDesktopClient& client, Window w, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> out;
    if (XGetWindowProperty(client.display(), w, client.atom(property), 0, 64, False, AnyPropertyType, &type, &format,
                           &n, &after, &data) == Success &&
        data != nullptr) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + n);
    }
    if (data != nullptr) XFree(data);
    return out;
}

TEST(XDesktopNoWindowManager, MonitorsAndRefusal) {
    LUMO_PRIVATE_XVFB(xvfb, "1280x480x24");
    XDesktopClient client(xvfb.display());
    ASSERT_TRUE(client.ok());
    auto desktop = XDesktop::open(xvfb.display().c_str());
    ASSERT_TRUE(desktop.has_value());
    // Xvfb's own automatic monitor, named after its output. Xvfb names no primary output; the
    // one monitor there is counts as the main screen all the same.
    const auto automatic = (*desktop)->monitors();
    ASSERT_EQ(automatic.size(), 1u);
    EXPECT_EQ(automatic[0], (MonitorRecord{"screen", 0, 0, 1280, 480, true}));
    client.set_monitors({TestMonitor{"A", 0, 0, 640, 480}, TestMonitor{"B", 640, 0, 640, 480}});
    EXPECT_EQ((*desktop)->monitors(),
              (std::vector<MonitorRecord>{{"A", 0, 0, 640, 480, true}, {"B", 640, 0, 640, 480, false}}));
    const Snapshot s = (*desktop)->read(0);
    EXPECT_FALSE(s.wm_name.has_value());
    EXPECT_EQ(attach_refusal(s), "没有支持桌面类型窗口的 EWMH 窗口管理器");
    // Xvfb has the screen saver extension but no DPMS.
    EXPECT_FALSE(s.dpms_on.has_value());
    EXPECT_FALSE(desktop_covered(s, both));
    client.force_screen_saver(true);
    EXPECT_TRUE(desktop_covered((*desktop)->read(0), both));
    client.force_screen_saver(false);
    EXPECT_FALSE(desktop_covered((*desktop)->read(0), both));
}

TEST(XDesktopNoDisplay, FailsWithItsText) {
    auto desktop = XDesktop::open("/nonexistent/lumo:99");
    ASSERT_FALSE(desktop.has_value());
    EXPECT_EQ(desktop.error().message(), no_display_text);
}

TEST(XDesktopOpenbox, WallpaperWindowStaysLowestOnEveryWorkspace) {
    LUMO_PRIVATE_XVFB(xvfb, "1280x480x24");
    XDesktopClient client(xvfb.display());
    ASSERT_TRUE(client.ok());
    client.set_monitors({TestMonitor{"A", 0, 0, 640, 480}, TestMonitor{"B", 640, 0, 640, 480}});
    LUMO_PRIVATE_OPENBOX(openbox, xvfb);
    auto opened = XDesktop::open(xvfb.display().c_str());
    ASSERT_TRUE(opened.has_value());
    XDesktop& desktop = **opened;
    const Window other = client.show({.x = 700, .y = 50, .width = 200, .height = 150});
    const Window wall = make_wallpaper(client, desktop, right);
    const auto place = desktop.settle(wall, right);
    ASSERT_TRUE(place.has_value()) << place.error().message();
    EXPECT_EQ(*place, WallpaperPlace{});

    Snapshot s = desktop.read(wall);
    EXPECT_EQ(s.wm_name, "Openbox");
    EXPECT_EQ(attach_refusal(s), std::nullopt);
    ASSERT_FALSE(s.stacking.empty());
    EXPECT_EQ(s.stacking.front().id, wall);
    EXPECT_TRUE(s.stacking.front().desktop_type);
    EXPECT_EQ(s.stacking.front().workspace, all_workspaces);
    EXPECT_EQ(s.stacking.front().frame(), right) << "the window manager honours the position it was given";
    const auto states = atoms_of(client, wall, "_NET_WM_STATE");
    // Openbox keeps stickiness as the workspace "all" (above) and drops the state it does not list.
    for (const char* st : {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_NE(std::find(states.begin(), states.end(), client.atom(st)), states.end()) << st;
    }
    int count = -1;
    int ordering = 0;
    XRectangle* input = XShapeGetRectangles(client.display(), wall, ShapeInput, &count, &ordering);
    if (input != nullptr) XFree(input);
    EXPECT_EQ(count, 0) << "clicks pass through";
    const auto ours = desktop.desktop_windows();
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].id, wall);

    for (long ws : {1, 2, 3, 0}) {
        client.switch_workspace(ws);
        XRaiseWindow(client.display(), wall);
        XSync(client.display(), False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Snapshot on = desktop.read(wall);
        EXPECT_EQ(on.current_workspace, static_cast<std::uint32_t>(ws));
        EXPECT_EQ(own_stacking(on).state, Stacking::Lowest) << "workspace " << ws;
        EXPECT_EQ(on.own_state, OwnWindow::Viewable) << "workspace " << ws;
    }
    client.destroy(other);
}

// A second client's icon desktop over both monitors, opaque, then 32-bit under xcompmgr, then
// with xcompmgr ended: the wallpaper settles directly above it, below it, above it again; the
// readings see the compositing manager come and go.
TEST(XDesktopOpenbox, WallpaperWindowGoesAboveAnOpaqueIconDesktopAndBelowASeeThroughOne) {
    LUMO_PRIVATE_XVFB(xvfb, "1280x480x24");
    XDesktopClient client(xvfb.display());
    ASSERT_TRUE(client.ok());
    client.set_monitors({TestMonitor{"A", 0, 0, 640, 480}, TestMonitor{"B", 640, 0, 640, 480}});
    LUMO_PRIVATE_OPENBOX(openbox, xvfb);
    auto opened = XDesktop::open(xvfb.display().c_str());
    ASSERT_TRUE(opened.has_value());
    XDesktop& desktop = **opened;
    const XDesktopClient::WindowSpec icons{.x = 0, .y = 0, .width = 1280, .height = 480,
                                           .type = "_NET_WM_WINDOW_TYPE_DESKTOP", .wm_class = "Pcmanfm"};
    const Window normal = client.show({.x = 700, .y = 50, .width = 200, .height = 150});
    // The window directly under ours and the one directly over it.
    const auto neighbours = [&](Window wall) {
        const Snapshot s = desktop.read(wall);
        std::pair<Window, Window> out{0, 0};
        for (std::size_t i = 0; i < s.stacking.size(); ++i) {
            if (s.stacking[i].id != wall) continue;
            if (i > 0) out.first = s.stacking[i - 1].id;
            if (i + 1 < s.stacking.size()) out.second = s.stacking[i + 1].id;
        }
        return out;
    };

    const Window opaque = client.show(icons);
    {
        const Window wall = make_wallpaper(client, desktop, right);
        const auto place = desktop.settle(wall, right);
        ASSERT_TRUE(place.has_value()) << place.error().message();
        EXPECT_EQ(place->icons, IconLayer::Opaque);
        EXPECT_EQ(place->sibling, opaque);
        EXPECT_EQ(place->wm_class, "Pcmanfm");
        EXPECT_EQ(neighbours(wall), std::pair(opaque, normal));
        EXPECT_FALSE(desktop.read(wall).compositing);
        client.destroy(wall);
    }
    client.destroy(opaque);

    LUMO_PRIVATE_COMPOSITOR(compositor, xvfb);
    EXPECT_TRUE(desktop.read(0).compositing);
    auto see_through = icons;
    see_through.argb = true;
    const Window argb = client.show(see_through);
    const Window wall = make_wallpaper(client, desktop, right);
    const auto below = desktop.settle(wall, right);
    ASSERT_TRUE(below.has_value()) << below.error().message();
    EXPECT_EQ(below->icons, IconLayer::Transparent);
    EXPECT_EQ(neighbours(wall), std::pair(Window{0}, argb));

    // Ended: the same window is drawn opaque now, and the next sample sees that without an event.
    compositor.stop();
    const auto t0 = XDesktop::Clock::now();
    desktop.sample(wall, t0);
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = !desktop.sample(wall, t0 + std::chrono::seconds(1)).compositing;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
    const auto above = desktop.settle(wall, right);
    ASSERT_TRUE(above.has_value()) << above.error().message();
    EXPECT_EQ(above->icons, IconLayer::Opaque);
    EXPECT_EQ(neighbours(wall), std::pair(argb, normal));
}

TEST(XDesktopOpenbox, CoveringWindowsOfASecondClient) {
    LUMO_PRIVATE_XVFB(xvfb, "1280x480x24");
    XDesktopClient client(xvfb.display());
    ASSERT_TRUE(client.ok());
    client.set_monitors({TestMonitor{"A", 0, 0, 640, 480}, TestMonitor{"B", 640, 0, 640, 480}});
    LUMO_PRIVATE_OPENBOX(openbox, xvfb);
    auto opened = XDesktop::open(xvfb.display().c_str());
    ASSERT_TRUE(opened.has_value());
    XDesktop& desktop = **opened;
    const Window wall = make_wallpaper(client, desktop, both);
    const auto settled = desktop.settle(wall, both);
    ASSERT_TRUE(settled.has_value()) << settled.error().message();
    EXPECT_FALSE(desktop_covered(desktop.read(wall), both));

    const Window full = client.show({.x = 700, .y = 10, .states = {"_NET_WM_STATE_FULLSCREEN"}});
    Snapshot s = read_until(desktop, wall, right, true);
    EXPECT_FALSE(desktop_covered(s, both));
    EXPECT_TRUE(desktop_covered(s, right));
    EXPECT_FALSE(desktop_covered(s, left));
    client.destroy(full);
    EXPECT_FALSE(desktop_covered(read_until(desktop, wall, right, false), right));

    const Window elsewhere = client.show({.x = 640, .states = {"_NET_WM_STATE_FULLSCREEN"}, .workspace = 2});
    EXPECT_FALSE(desktop_covered(desktop.read(wall), right)) << "on workspace 2 it does not count";
    client.switch_workspace(2);
    EXPECT_TRUE(desktop_covered(read_until(desktop, wall, right, true), right)) << "there it does";
    client.switch_workspace(0);
    client.destroy(elsewhere);

    // A plain window the size of the monitor, frame and all, then gone again.
    const Window plain = client.show({.x = 640, .y = 0, .width = 640, .height = 480,
                                      .states = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}});
    EXPECT_TRUE(desktop_covered(read_until(desktop, wall, right, true), right));
    client.destroy(plain);
    EXPECT_FALSE(desktop_covered(read_until(desktop, wall, right, false), right));

    const Window locker = client.show({.x = 0, .y = 0, .width = 640, .height = 480, .override_redirect = true});
    EXPECT_TRUE(desktop_covered(desktop.read(wall), left));
    client.destroy(locker);
    EXPECT_FALSE(desktop_covered(desktop.read(wall), left));

    client.delete_monitor("B");
    EXPECT_TRUE(desktop_covered(desktop.read(wall), right)) << "its monitor unplugged";
}

TEST(XDesktopOpenbox, SampleReadsAgainOnlyAfterAChange) {
    LUMO_PRIVATE_XVFB(xvfb, "1280x480x24");
    XDesktopClient client(xvfb.display());
    ASSERT_TRUE(client.ok());
    LUMO_PRIVATE_OPENBOX(openbox, xvfb);
    auto opened = XDesktop::open(xvfb.display().c_str());
    ASSERT_TRUE(opened.has_value());
    XDesktop& desktop = **opened;
    // The window manager may still be settling (its own property changes): wait until a pause
    // of 150 ms brings no event.
    const auto quiet = [&](XDesktop::Clock::time_point at) {
        for (int i = 0; i < 20; ++i) {
            const auto before = desktop.reads();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            desktop.sample(0, at);
            if (desktop.reads() == before) return;
        }
    };
    const auto t0 = XDesktop::Clock::now();
    desktop.sample(0, t0);
    quiet(t0);
    const auto first = desktop.reads();
    desktop.sample(0, t0 + std::chrono::seconds(1));
    EXPECT_EQ(desktop.reads(), first) << "nothing changed";
    const Window w = client.show({.x = 10, .y = 10});
    const Snapshot& after = desktop.sample(0, t0 + std::chrono::seconds(2));
    EXPECT_EQ(desktop.reads(), first + 1);
    EXPECT_TRUE(std::any_of(after.stacking.begin(), after.stacking.end(), [&](const Client& c) { return c.id == w; }));
    quiet(t0 + std::chrono::seconds(2));
    const auto settled = desktop.reads();
    desktop.sample(0, t0 + std::chrono::seconds(3));
    EXPECT_EQ(desktop.reads(), settled);
    desktop.sample(0, t0 + std::chrono::seconds(8));
    EXPECT_EQ(desktop.reads(), settled + 1) << "at least every 5 s";
    // A window that goes away: whether the window manager has listed it yet or not, the next
    // reading has it gone (unreadable, or not listed) without an error reaching anyone.
    client.destroy(w);
    const Snapshot& gone = desktop.sample(0, t0 + std::chrono::seconds(9));
    EXPECT_FALSE(std::any_of(gone.stacking.begin(), gone.stacking.end(),
                             [&](const Client& c) { return c.id == w && c.readable; }));
}

TEST(XDesktopOpenbox, AWholeReadingBetweenSamplesDoesNotHideAChangeFromTheNext) {
    LUMO_PRIVATE_XVFB(xvfb, "1280x480x24");
    XDesktopClient client(xvfb.display());
    ASSERT_TRUE(client.ok());
    LUMO_PRIVATE_OPENBOX(openbox, xvfb);
    auto opened = XDesktop::open(xvfb.display().c_str());
    ASSERT_TRUE(opened.has_value());
    XDesktop& desktop = **opened;
    const Window w = client.show({.x = 10, .y = 10});
    const auto x_of = [&](const Snapshot& s) {
        for (const auto& c : s.stacking) {
            if (c.id == w) return c.geometry.x;
        }
        return -1;
    };
    const auto t0 = XDesktop::Clock::now();
    const int before = x_of(desktop.sample(0, t0));
    ASSERT_GE(before, 0);
    // Moved: the list of windows stays as it was; only the events tell. Whole readings (as the
    // wallpaper window's placement makes) take them first.
    client.move(w, 300, 10);
    int moved = before;
    for (int i = 0; i < 500 && moved < before + 200; ++i) {
        moved = x_of(desktop.read(0));
        if (moved < before + 200) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(moved, before + 200) << "the window manager did not move it";
    EXPECT_EQ(x_of(desktop.sample(0, t0 + std::chrono::seconds(1))), moved);
}

} // namespace
} // namespace lumo::desktop
