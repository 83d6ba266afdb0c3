// The cover, refusal and stacking rules over recorded desktop readings: two 640 × 480 monitors
// side by side under a window manager with four workspaces.

#include "platform/desktop/desktop_rules.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace lumo::desktop {
namespace {

// Differs from every id the cases give to other windows, so nothing else is taken for ours.
constexpr WindowId own = 0x100;
// The two monitors touch at x = 640 and share no pixel, so a window on one never overlaps the
// other.
const Rect left{0, 0, 640, 480};
const Rect right{640, 0, 640, 480};
const Rect both{0, 0, 1280, 480};

// The baseline each case changes: nothing covers the desktop and no panel takes space. Ours is the
// only listed window, so cases reach it as stacking.front().
Snapshot two_monitors() {
    Snapshot s;
    s.wm_name = "Openbox";
    s.supports_desktop_type = true;
    s.supports_stacking = true;
    s.root = both;
    s.monitors = {MonitorRecord{"screen", 0, 0, 640, 480, true}, MonitorRecord{"right", 640, 0, 640, 480, false}};
    s.current_workspace = 0;
    // One whole-root work area for each of the four workspaces, so switching workspace alone does
    // not change what is visible.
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

// An ordinary window that passes every rule of not_counted_reason on workspace 0. Its extents are
// zero, so its frame equals the geometry given; cases then spoil one field at a time.
Client window_at(WindowId id, Rect geometry) {
    Client c;
    c.id = id;
    c.viewable = true;
    c.geometry = geometry;
    // Matches the baseline's current workspace; cases that switch workspace must change this too
    // if the window is to count.
    c.workspace = 0;
    c.wm_class = "Test";
    return c;
}

// Each case alters a fresh baseline and asks about one rectangle. Where a window is meant not to
// count, it is as large as the monitor, so only the rule under test can make the answer false.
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
             // Each monitor's area lies inside its own window, though neither window holds the
             // whole rectangle.
             s.stacking.push_back(window_at(1, left));
             s.stacking.push_back(window_at(2, right));
         }, both, true},
        {"a window one pixel short", [](Snapshot& s) { s.stacking.push_back(window_at(1, Rect{641, 0, 639, 480})); },
         right, false},
        {"frame extents make up the missing pixels", [](Snapshot& s) {
             // The frame comes to x 644 - 4 = 640, y 20 - 20 = 0, width 632 + 4 + 4 = 640 and
             // height 456 + 20 + 4 = 480: exactly the right monitor.
             Client c = window_at(1, Rect{644, 20, 632, 456});
             c.extents = FrameExtents{4, 4, 20, 4};
             s.stacking.push_back(c);
         }, right, true},
        {"a panel strut: the work area is what must be hidden", [](Snapshot& s) {
             // The panel takes the top 30 rows, so the visible part of the right monitor is
             // {640,30,640,450}, just what the window holds.
             for (auto& w : s.workareas) w = Rect{0, 30, 1280, 450};
             s.stacking.push_back(window_at(1, Rect{640, 30, 640, 450}));
         }, right, true},
        {"maximised both ways covers the work area whatever its frame", [](Snapshot& s) {
             for (auto& w : s.workareas) w = Rect{0, 30, 1280, 450};
             // The 300 × 200 frame only picks the right monitor. The window then hides that
             // monitor's share of the work area, {640,30,640,450}.
             Client c = window_at(1, Rect{650, 40, 300, 200});
             c.maximized_vert = c.maximized_horz = true;
             s.stacking.push_back(c);
         }, right, true},
        {"maximised one way only counts its frame", [](Snapshot& s) {
             // Full height but 300 wide: columns 640 to 649 and 950 to 1279 stay visible, and one
             // maximised flag does not widen the cover.
             Client c = window_at(1, Rect{650, 0, 300, 480});
             c.maximized_vert = true;
             s.stacking.push_back(c);
         }, right, false},
        {"full screen covers its monitor", [](Snapshot& s) {
             // The small frame lies on the right monitor, so the cover becomes all of
             // {640,0,640,480}.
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
             // The current workspace is still 0.
             c.workspace = 2;
             s.stacking.push_back(c);
         }, right, false},
        {"switching to that workspace makes it count", [](Snapshot& s) {
             Client c = window_at(1, right);
             c.workspace = 2;
             s.stacking.push_back(c);
             // The window is the same as in the case before; only the current workspace now agrees
             // with it.
             s.current_workspace = 2;
         }, right, true},
        {"sticky windows count on every workspace", [](Snapshot& s) {
             Client c = window_at(1, right);
             // This value equals no real workspace number, so the rule has to let it through
             // explicitly.
             c.workspace = all_workspaces;
             s.stacking.push_back(c);
             s.current_workspace = 3;
         }, right, true},
        {"docks and desktops do not count", [](Snapshot& s) {
             // Both are the size of the monitor and are left out by two separate rules.
             Client dock = window_at(1, right);
             dock.dock_type = true;
             Client desk = window_at(2, right);
             desk.desktop_type = true;
             s.stacking.push_back(dock);
             s.stacking.push_back(desk);
         }, right, false},
        {"a window gone while read does not count", [](Snapshot& s) {
             Client c = window_at(1, right);
             // Everything else about the window still says it covers, so this shows that readable
             // alone rules it out.
             c.readable = false;
             s.stacking.push_back(c);
         }, right, false},
        {"our own window does not count", [](Snapshot& s) { s.stacking.front().geometry = right; }, right, false},
        {"a locker's override-redirect window over a monitor", [](Snapshot& s) { s.override_redirect.push_back(right); },
         right, true},
        {"a small override-redirect menu does not", [](Snapshot& s) {
             // One row short of the monitor's 480, so it does not hold a whole monitor.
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
             // Without monitors the answer is settled before the saver is looked at, so saver_on
             // changes nothing.
             s.monitors.clear();
             s.saver_on = true;
         }, right, false},
    };
    for (const auto& c : cases) {
        Snapshot s = two_monitors();
        c.change(s);
        // The name tells which case failed, since all share this one line.
        EXPECT_EQ(desktop_covered(s, c.rect), c.covered) << c.name;
    }
}

TEST(DesktopCovered, WorkAreaOfTheCurrentWorkspace) {
    Snapshot s = two_monitors();
    // Only workspace 1 loses its bottom 80 rows; workspace 0 keeps the full 480.
    s.workareas[1] = Rect{0, 0, 1280, 400};
    s.stacking.push_back(window_at(1, Rect{640, 0, 640, 400}));
    // On workspace 0 the visible area is 480 high, and the 400-high window leaves the last 80 rows
    // in sight.
    EXPECT_FALSE(desktop_covered(s, right));
    s.current_workspace = 1;
    // The window has to move along, or it would be left out as belonging to another workspace.
    s.stacking.back().workspace = 1;
    EXPECT_TRUE(desktop_covered(s, right));
    // One area for each monitor, in the monitors' order and each cut to 400 rows, not one joined
    // rectangle.
    EXPECT_EQ(visible_areas(s, both), (std::vector<Rect>{Rect{0, 0, 640, 400}, Rect{640, 0, 640, 400}}));
}

TEST(NotCountedReason, NamesEachRule) {
    Snapshot s = two_monitors();
    Client c = window_at(1, right);
    EXPECT_EQ(not_counted_reason(s, c), std::nullopt);
    // Ours is desktop type as well, so this also pins the order of the checks.
    EXPECT_EQ(not_counted_reason(s, s.stacking.front()), "ours");
    c.workspace = 1;
    EXPECT_EQ(not_counted_reason(s, c), "other workspace");
    // A window without a workspace counts wherever the user is.
    c.workspace = std::nullopt;
    EXPECT_EQ(not_counted_reason(s, c), std::nullopt);
}

// Takes away one of the three requirements at a time; each alone must bring the refusal.
TEST(AttachRefusal, OnlyWithoutAnEwmhWindowManager) {
    struct Case {
        const char* name;
        std::function<void(Snapshot&)> change;
        std::optional<std::string> refusal;
    };
    // Must match the text in attach_refusal exactly, since the whole string is compared.
    const std::string no_wm = "没有支持桌面类型窗口的 EWMH 窗口管理器";
    // Used to show that another program's desktop window below ours is no reason to refuse.
    Client file_manager = window_at(0x2a00007, both);
    file_manager.desktop_type = true;
    file_manager.wm_class = "Pcmanfm";
    const Case cases[] = {
        {"a window manager that can", [](Snapshot&) {}, std::nullopt},
        {"no window manager", [](Snapshot& s) { s.wm_name.reset(); }, no_wm},
        {"no desktop type", [](Snapshot& s) { s.supports_desktop_type = false; }, no_wm},
        {"no stacking list", [](Snapshot& s) { s.supports_stacking = false; }, no_wm},
        {"a file manager's desktop", [=](Snapshot& s) { s.stacking.insert(s.stacking.begin(), file_manager); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        Snapshot s = two_monitors();
        c.change(s);
        EXPECT_EQ(attach_refusal(s), c.refusal) << c.name;
    }
}

// A file manager's desktop window over the given rectangle, listed above ours.
Client icon_desktop_at(WindowId id, Rect geometry, bool argb) {
    Client c = window_at(id, geometry);
    // The type makes it a candidate for icon_desktops and also keeps it from covering anything.
    c.desktop_type = true;
    c.argb = argb;
    c.wm_class = "Pcmanfm";
    c.pid = 4242;
    return c;
}

// The cases vary three things: which icon desktops are listed, whether a compositing manager runs,
// and which rectangle is asked about. The expected place names the sibling with its class and pid,
// so choosing the wrong end of the list fails.
TEST(WallpaperPlace, BelowASeeThroughIconDesktopAboveAnOpaqueOne) {
    using enum IconLayer;
    struct Case {
        const char* name;
        std::vector<Client> desktops;  // listed above ours, bottom first
        bool compositing;
        Rect rect;
        WallpaperPlace place;
    };
    // This and the next share one id, so `above` and `below` differ only in their layer.
    const Client opaque = icon_desktop_at(0x2a00007, both, false);
    const Client argb = icon_desktop_at(0x2a00007, both, true);
    const Client opaque_left = icon_desktop_at(0x2a00010, left, false);
    const Client opaque_right = icon_desktop_at(0x2a00020, right, false);
    const Client argb_left = icon_desktop_at(0x2a00010, left, true);
    const Client argb_right = icon_desktop_at(0x2a00020, right, true);
    // Shown and desktop type, but at 200 × 100 it holds no whole monitor, so it must be passed
    // over.
    Client widget = icon_desktop_at(0x2a00030, Rect{700, 100, 200, 100}, false);
    Client hidden = opaque;
    hidden.viewable = false;
    Client gone = opaque;
    gone.readable = false;
    const WallpaperPlace lowest{};
    const WallpaperPlace above{Opaque, 0x2a00007, "Pcmanfm", 4242};
    const WallpaperPlace below{Transparent, 0x2a00007, "Pcmanfm", 4242};
    const Case cases[] = {
        {"no icon desktop", {}, true, both, lowest},
        {"an opaque one", {opaque}, false, right, above},
        {"an opaque one under a compositing manager", {opaque}, true, right, above},
        {"a 32-bit one under a compositing manager", {argb}, true, right, below},
        {"a 32-bit one without a compositing manager", {argb}, false, right, above},
        {"one on the other monitor", {opaque_right}, false, left, lowest},
        {"one on the same monitor", {opaque_right}, false, right, {Opaque, 0x2a00020, "Pcmanfm", 4242}},
        {"one per monitor, opaque: above the highest", {opaque_left, opaque_right}, true, both,
         {Opaque, 0x2a00020, "Pcmanfm", 4242}},
        {"one per monitor, see-through: below the lowest", {argb_left, argb_right}, true, both,
         {Transparent, 0x2a00010, "Pcmanfm", 4242}},
        {"one of them opaque", {argb_left, opaque_right}, true, both, {Opaque, 0x2a00020, "Pcmanfm", 4242}},
        {"a 200 × 100 desktop widget", {widget}, false, right, lowest},
        {"an unmapped one", {hidden}, false, both, lowest},
        {"one that went away while it was read", {gone}, false, both, lowest},
    };
    for (const auto& c : cases) {
        Snapshot s = two_monitors();
        s.compositing = c.compositing;
        // Appended above ours. wallpaper_place looks only at the icon desktops, so where ours
        // stands now does not affect the result.
        s.stacking.insert(s.stacking.end(), c.desktops.begin(), c.desktops.end());
        EXPECT_EQ(wallpaper_place(s, c.rect), c.place) << c.name;
    }
    // The three texts cover each layer; the id is printed in lowercase hex with 0x in front.
    EXPECT_EQ(place_text(lowest), "最底层");
    EXPECT_EQ(place_text(above), "Pcmanfm 的桌面窗口 0x2a00007 之上");
    EXPECT_EQ(place_text(below), "Pcmanfm 的桌面窗口 0x2a00007 之下");
}

// Each case replaces the whole stacking list, so only the order of the windows and the wanted
// place decide. The same order can be right for one place and wrong for the other: {ours, fm,
// normal} fits `below` and not `above`.
TEST(Standing, OnItsSideOfTheIconDesktopAndUnderEverythingElse) {
    using enum IconLayer;
    const Client fm = icon_desktop_at(0x2a00007, both, false);
    const WallpaperPlace above{Opaque, fm.id, "Pcmanfm", 4242};
    const WallpaperPlace below{Transparent, fm.id, "Pcmanfm", 4242};
    // Taken from the baseline so that its id equals the snapshot's own.
    const Client ours = two_monitors().stacking.front();
    // Covers just the left monitor; standing() goes by list position and never looks at geometry.
    const Client normal = window_at(9, left);
    struct Case {
        const char* name;
        std::vector<Client> stacking;  // bottom first
        WallpaperPlace place;
        Standing standing;
    };
    const Case cases[] = {
        {"lowest, no icons", {ours, normal}, WallpaperPlace{}, Standing::There},
        {"over the file manager, no icons to mind", {fm, ours, normal}, WallpaperPlace{}, Standing::There},
        {"a window under ours", {normal, ours}, WallpaperPlace{}, Standing::Misplaced},
        {"above the opaque one", {fm, ours, normal}, above, Standing::There},
        {"below the opaque one", {ours, fm, normal}, above, Standing::Misplaced},
        {"above it, a window under ours", {fm, normal, ours}, above, Standing::Misplaced},
        {"below the see-through one", {ours, fm, normal}, below, Standing::There},
        {"above the see-through one", {fm, ours, normal}, below, Standing::Misplaced},
        {"the icon desktop gone since", {ours, normal}, above, Standing::There},
        {"ours not listed yet", {fm, normal}, above, Standing::NotListed},
    };
    for (const auto& c : cases) {
        Snapshot s = two_monitors();
        s.stacking = c.stacking;
        EXPECT_EQ(standing(s, c.place), c.standing) << c.name;
    }
}

// One snapshot is changed step by step, so the order of the steps matters: each check builds on
// the list the one before left behind.
TEST(OwnStacking, LowestUnderEverythingButDesktops) {
    Snapshot s = two_monitors();
    EXPECT_EQ(own_stacking(s).state, Stacking::Lowest);
    Client fm = window_at(7, both);
    fm.desktop_type = true;
    // The list is now {fm, ours}. A desktop-type window below does not raise ours.
    s.stacking.insert(s.stacking.begin(), fm);
    EXPECT_EQ(own_stacking(s).state, Stacking::Lowest);
    // The list is now {9, fm, ours}; the walk stops at 9, the lowest window of another type, and
    // reports its id.
    s.stacking.insert(s.stacking.begin(), window_at(9, left));
    const auto raised = own_stacking(s);
    EXPECT_EQ(raised.state, Stacking::Raised);
    EXPECT_EQ(raised.below, 9u);
    Client unmapped = window_at(9, left);
    unmapped.viewable = false;
    // The same window at the bottom, now not shown, is skipped, and ours is lowest again.
    s.stacking.front() = unmapped;
    EXPECT_EQ(own_stacking(s).state, Stacking::Lowest);
    // The last entry is ours. Without it only an unmapped window and a desktop remain, so the walk
    // finds nothing and ends as not listed.
    s.stacking.erase(s.stacking.end() - 1);
    EXPECT_EQ(own_stacking(s).state, Stacking::NotListed);
}

} // namespace
} // namespace lumo::desktop
