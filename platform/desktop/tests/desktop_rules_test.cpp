// The cover, refusal and stacking rules over recorded desktop readings: two 640 × 480 monitors
// side by side under a window manager with four workspaces.

#include "platform/desktop/desktop_rules.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace lumo::desktop {
namespace {

constexpr WindowId own = 0x100;
const Rect left{0, 0, 640, 480};
const Rect right{640, 0, 640, 480};
const Rect both{0, 0, 1280, 480};

Snapshot two_monitors() {
    Snapshot s;
    s.wm_name = "Openbox";
    s.supports_desktop_type = true;
    s.supports_stacking = true;
    s.root = both;
    s.monitors = {MonitorRecord{"screen", 0, 0, 640, 480, true}, MonitorRecord{"right", 640, 0, 640, 480, false}};
    s.current_workspace = 0;
    s.workareas = {both, both, both, both};
    s.own = own;
    s.own_state = OwnWindow::Viewable;
    Client ours;
    ours.id = own;
    ours.viewable = true;
    ours.desktop_type = true;
    ours.geometry = both;
    s.stacking.push_back(ours);
    return s;
}

Client window_at(WindowId id, Rect geometry) {
    Client c;
    c.id = id;
    c.viewable = true;
    c.geometry = geometry;
    c.workspace = 0;
    c.wm_class = "Test";
    return c;
}

TEST(DesktopCovered, FollowsWhatCountsAndWhere) {
    struct Case {
        const char* name;
        std::function<void(Snapshot&)> change;
        Rect rect;
        bool covered;
    };
    const Case cases[] = {
        {"nothing over the desktop", [](Snapshot&) {}, both, false},
        {"right monitor covered, rectangle on both", [](Snapshot& s) { s.stacking.push_back(window_at(1, right)); }, both,
         false},
        {"right monitor covered, rectangle on it", [](Snapshot& s) { s.stacking.push_back(window_at(1, right)); }, right,
         true},
        {"one window over both monitors", [](Snapshot& s) { s.stacking.push_back(window_at(1, both)); }, both, true},
        {"one window per monitor", [](Snapshot& s) {
             s.stacking.push_back(window_at(1, left));
             s.stacking.push_back(window_at(2, right));
         }, both, true},
        {"a window one pixel short", [](Snapshot& s) { s.stacking.push_back(window_at(1, Rect{641, 0, 639, 480})); },
         right, false},
        {"frame extents make up the missing pixels", [](Snapshot& s) {
             Client c = window_at(1, Rect{644, 20, 632, 456});
             c.extents = FrameExtents{4, 4, 20, 4};
             s.stacking.push_back(c);
         }, right, true},
        {"a panel strut: the work area is what must be hidden", [](Snapshot& s) {
             for (auto& w : s.workareas) w = Rect{0, 30, 1280, 450};
             s.stacking.push_back(window_at(1, Rect{640, 30, 640, 450}));
         }, right, true},
        {"maximised both ways covers the work area whatever its frame", [](Snapshot& s) {
             for (auto& w : s.workareas) w = Rect{0, 30, 1280, 450};
             Client c = window_at(1, Rect{650, 40, 300, 200});
             c.maximized_vert = c.maximized_horz = true;
             s.stacking.push_back(c);
         }, right, true},
        {"maximised one way only counts its frame", [](Snapshot& s) {
             Client c = window_at(1, Rect{650, 0, 300, 480});
             c.maximized_vert = true;
             s.stacking.push_back(c);
         }, right, false},
        {"full screen covers its monitor", [](Snapshot& s) {
             Client c = window_at(1, Rect{700, 10, 100, 100});
             c.fullscreen = true;
             s.stacking.push_back(c);
         }, right, true},
        {"hidden windows do not count", [](Snapshot& s) {
             Client c = window_at(1, right);
             c.hidden = true;
             s.stacking.push_back(c);
         }, right, false},
        {"unmapped windows do not count", [](Snapshot& s) {
             Client c = window_at(1, right);
             c.viewable = false;
             s.stacking.push_back(c);
         }, right, false},
        {"windows of another workspace do not count", [](Snapshot& s) {
             Client c = window_at(1, right);
             c.workspace = 2;
             s.stacking.push_back(c);
         }, right, false},
        {"switching to that workspace makes it count", [](Snapshot& s) {
             Client c = window_at(1, right);
             c.workspace = 2;
             s.stacking.push_back(c);
             s.current_workspace = 2;
         }, right, true},
        {"sticky windows count on every workspace", [](Snapshot& s) {
             Client c = window_at(1, right);
             c.workspace = all_workspaces;
             s.stacking.push_back(c);
             s.current_workspace = 3;
         }, right, true},
        {"docks and desktops do not count", [](Snapshot& s) {
             Client dock = window_at(1, right);
             dock.dock_type = true;
             Client desk = window_at(2, right);
             desk.desktop_type = true;
             s.stacking.push_back(dock);
             s.stacking.push_back(desk);
         }, right, false},
        {"a window gone while read does not count", [](Snapshot& s) {
             Client c = window_at(1, right);
             c.readable = false;
             s.stacking.push_back(c);
         }, right, false},
        {"our own window does not count", [](Snapshot& s) { s.stacking.front().geometry = right; }, right, false},
        {"a locker's override-redirect window over a monitor", [](Snapshot& s) { s.override_redirect.push_back(right); },
         right, true},
        {"a small override-redirect menu does not", [](Snapshot& s) {
             s.override_redirect.push_back(Rect{640, 0, 640, 479});
         }, right, false},
        {"screen saver on", [](Snapshot& s) { s.saver_on = true; }, both, true},
        {"display asleep", [](Snapshot& s) { s.dpms_on = false; }, both, true},
        {"display awake", [](Snapshot& s) { s.dpms_on = true; }, both, false},
        {"our window unmapped by the window manager", [](Snapshot& s) { s.own_state = OwnWindow::Unmapped; }, both,
         true},
        {"our window gone", [](Snapshot& s) { s.own_state = OwnWindow::Gone; }, both, false},
        {"its monitor unplugged", [](Snapshot& s) { s.monitors.pop_back(); }, right, true},
        {"no monitor at all", [](Snapshot& s) { s.monitors.clear(); }, right, false},
        {"no monitor at all, saver on", [](Snapshot& s) {
             s.monitors.clear();
             s.saver_on = true;
         }, right, false},
    };
    for (const auto& c : cases) {
        Snapshot s = two_monitors();
        c.change(s);
        EXPECT_EQ(desktop_covered(s, c.rect), c.covered) << c.name;
    }
}

TEST(DesktopCovered, WorkAreaOfTheCurrentWorkspace) {
    Snapshot s = two_monitors();
    s.workareas[1] = Rect{0, 0, 1280, 400};
    s.stacking.push_back(window_at(1, Rect{640, 0, 640, 400}));
    EXPECT_FALSE(desktop_covered(s, right));
    s.current_workspace = 1;
    s.stacking.back().workspace = 1;
    EXPECT_TRUE(desktop_covered(s, right));
    EXPECT_EQ(visible_areas(s, both), (std::vector<Rect>{Rect{0, 0, 640, 400}, Rect{640, 0, 640, 400}}));
}

TEST(NotCountedReason, NamesEachRule) {
    Snapshot s = two_monitors();
    Client c = window_at(1, right);
    EXPECT_EQ(not_counted_reason(s, c), std::nullopt);
    EXPECT_EQ(not_counted_reason(s, s.stacking.front()), "ours");
    c.workspace = 1;
    EXPECT_EQ(not_counted_reason(s, c), "other workspace");
    c.workspace = std::nullopt;
    EXPECT_EQ(not_counted_reason(s, c), std::nullopt);
}

TEST(AttachRefusal, WindowManagersAndFileManagerDesktops) {
    struct Case {
        const char* name;
        std::function<void(Snapshot&)> change;
        Rect rect;
        std::optional<std::string> refusal;
    };
    const std::string no_wm = "没有支持桌面类型窗口的 EWMH 窗口管理器";
    Client file_manager = window_at(0x2a00007, both);
    file_manager.desktop_type = true;
    file_manager.wm_class = "Pcmanfm";
    Client fm_right = file_manager;
    fm_right.geometry = right;
    Client widget = file_manager;
    widget.geometry = Rect{700, 100, 200, 100};
    Client fm_hidden = file_manager;
    fm_hidden.viewable = false;
    const Case cases[] = {
        {"a window manager that can", [](Snapshot&) {}, both, std::nullopt},
        {"no window manager", [](Snapshot& s) { s.wm_name.reset(); }, both, no_wm},
        {"no desktop type", [](Snapshot& s) { s.supports_desktop_type = false; }, both, no_wm},
        {"no stacking list", [](Snapshot& s) { s.supports_stacking = false; }, both, no_wm},
        {"a file manager's desktop over both monitors", [=](Snapshot& s) { s.stacking.insert(s.stacking.begin(), file_manager); },
         right, "桌面已由 Pcmanfm(窗口 0x2a00007)绘制,壁纸不覆盖它的桌面图标"},
        {"a file manager's desktop on the other monitor", [=](Snapshot& s) { s.stacking.push_back(fm_right); }, left,
         std::nullopt},
        {"a file manager's desktop on the same monitor", [=](Snapshot& s) { s.stacking.push_back(fm_right); }, both,
         "桌面已由 Pcmanfm(窗口 0x2a00007)绘制,壁纸不覆盖它的桌面图标"},
        {"a 200 × 100 desktop widget", [=](Snapshot& s) { s.stacking.push_back(widget); }, right, std::nullopt},
        {"an unmapped file manager desktop", [=](Snapshot& s) { s.stacking.push_back(fm_hidden); }, both,
         std::nullopt},
        {"our own desktop window", [](Snapshot&) {}, right, std::nullopt},
    };
    for (const auto& c : cases) {
        Snapshot s = two_monitors();
        c.change(s);
        EXPECT_EQ(attach_refusal(s, c.rect), c.refusal) << c.name;
    }
}

TEST(OwnStacking, LowestUnderEverythingButDesktops) {
    Snapshot s = two_monitors();
    EXPECT_EQ(own_stacking(s).state, Stacking::Lowest);
    Client fm = window_at(7, both);
    fm.desktop_type = true;
    s.stacking.insert(s.stacking.begin(), fm);
    EXPECT_EQ(own_stacking(s).state, Stacking::Lowest);
    s.stacking.insert(s.stacking.begin(), window_at(9, left));
    const auto raised = own_stacking(s);
    EXPECT_EQ(raised.state, Stacking::Raised);
    EXPECT_EQ(raised.below, 9u);
    Client unmapped = window_at(9, left);
    unmapped.viewable = false;
    s.stacking.front() = unmapped;
    EXPECT_EQ(own_stacking(s).state, Stacking::Lowest);
    s.stacking.erase(s.stacking.end() - 1);
    EXPECT_EQ(own_stacking(s).state, Stacking::NotListed);
}

} // namespace
} // namespace lumo::desktop
