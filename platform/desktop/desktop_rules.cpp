/*
 * Answers questions about one desktop snapshot without changing it or asking the X server.
 * Covering is worked out by turning each counted window into the rectangle it hides, then testing
 * the visible part of every monitor against those rectangles. Placement goes from the icon
 * desktops to a place beside one of them, and standing() later checks a fresh snapshot against
 * that place. Both lean on the stacking list running from bottom to top.
 */
#include "platform/desktop/desktop_rules.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace lumo::desktop {
namespace {

// The monitor a window is shown on: the one it overlaps most.
const MonitorRecord* monitor_of(const Snapshot& snapshot, const Rect& r) {
    // Stays null when the window overlaps no monitor.
    const MonitorRecord* best = nullptr;
    std::int64_t best_area = 0;
    for (const auto& m : snapshot.monitors) {
        const Rect common = m.rect().intersect(r);
        // The product is taken in 64 bits because two 32-bit sides can overflow.
        const std::int64_t area = common.empty() ? 0 : std::int64_t{common.width} * common.height;
        // Strictly greater, so on a tie the earlier monitor in the list wins.
        if (area > best_area) {
            best_area = area;
            best = &m;
        }
    }
    return best;
}

bool contains_whole_monitor(const Snapshot& snapshot, const Rect& r) {
    return std::any_of(snapshot.monitors.begin(), snapshot.monitors.end(),
                       [&](const MonitorRecord& m) { return r.contains(m.rect()); });
}

} // namespace

// Edges are compared in 64 bits, as right() and bottom() return them. Rectangles that only touch
// give an empty result: {0,0,640,480} and {640,0,640,480} give {640,0,0,0}.
Rect Rect::intersect(const Rect& o) const {
    const std::int64_t left = std::max(x, o.x);
    const std::int64_t top = std::max(y, o.y);
    const std::int64_t r = std::min(right(), o.right());
    const std::int64_t b = std::min(bottom(), o.bottom());
    if (r <= left || b <= top) return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), 0, 0};
    return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(r - left),
                static_cast<std::int32_t>(b - top)};
}

Rect Snapshot::workarea() const {
    // A known workspace without an entry falls through to the root, not to the first work area;
    // that one serves only when the workspace is unknown.
    if (current_workspace && *current_workspace < workareas.size()) return workareas[*current_workspace];
    if (!current_workspace && !workareas.empty()) return workareas.front();
    return root;
}

// The first match wins, so the order decides the answer: our own window is "ours" although it is
// desktop type too.
std::optional<std::string_view> not_counted_reason(const Snapshot& snapshot, const Client& client) {
    if (!client.readable) return "gone";
    if (client.id == snapshot.own) return "ours";
    if (!client.viewable) return "not viewable";
    if (client.desktop_type) return "desktop type";
    if (client.dock_type) return "dock type";
    if (client.hidden) return "hidden";
    // A window with no workspace, or a desktop whose current workspace is unknown, is not excluded
    // here.
    if (client.workspace && *client.workspace != all_workspaces && snapshot.current_workspace &&
        *client.workspace != *snapshot.current_workspace) {
        return "other workspace";
    }
    return std::nullopt;
}

// The frame only picks the monitor for full-screen and maximised windows. With a work area of
// {0,30,1280,450}, a maximised frame {650,40,300,200} on the monitor at {640,0,640,480} hides
// {640,30,640,450}. Off every monitor, the frame itself counts.
Rect cover_of(const Snapshot& snapshot, const Client& client) {
    const Rect frame = client.frame();
    if (client.fullscreen || (client.maximized_vert && client.maximized_horz)) {
        if (const MonitorRecord* m = monitor_of(snapshot, frame)) {
            return client.fullscreen ? m->rect() : m->rect().intersect(snapshot.workarea());
        }
    }
    return frame;
}

std::vector<Rect> visible_areas(const Snapshot& snapshot, const Rect& rect) {
    std::vector<Rect> areas;
    const Rect work = snapshot.workarea();
    for (const auto& m : snapshot.monitors) {
        const Rect on_monitor = m.rect().intersect(rect);
        if (on_monitor.empty()) continue;
        // A panel may take a monitor's whole share of the rectangle: nothing of it shows there.
        if (const Rect area = on_monitor.intersect(work); !area.empty()) areas.push_back(area);
    }
    return areas;
}

bool desktop_covered(const Snapshot& snapshot, const Rect& rect) {
    // Comes before the saver and power checks, so without monitors those cannot make it covered.
    if (snapshot.monitors.empty()) return false;
    // An absent dpms_on is not equal to false, so a server without DPMS does not count as asleep.
    if (snapshot.saver_on || snapshot.dpms_on == false || snapshot.own_state == OwnWindow::Unmapped) return true;
    std::vector<Rect> covers;
    for (const auto& client : snapshot.stacking) {
        if (!not_counted_reason(snapshot, client)) covers.push_back(cover_of(snapshot, client));
    }
    for (const auto& r : snapshot.override_redirect) {
        // Menus and tooltips are override-redirect too; asking for a whole monitor keeps small
        // ones out.
        if (contains_whole_monitor(snapshot, r)) covers.push_back(r);
    }
    const auto areas = visible_areas(snapshot, rect);
    // One window must hold an area alone: two that each hide half do not add up. With no areas
    // left all_of is true, which makes an unplugged monitor covered.
    return std::all_of(areas.begin(), areas.end(), [&](const Rect& area) {
        return std::any_of(covers.begin(), covers.end(), [&](const Rect& c) { return c.contains(area); });
    });
}

std::optional<std::string> attach_refusal(const Snapshot& snapshot) {
    if (!snapshot.wm_name || !snapshot.supports_desktop_type || !snapshot.supports_stacking) {
        return std::string("没有支持桌面类型窗口的 EWMH 窗口管理器");
    }
    return std::nullopt;
}

// The pointers lead into snapshot.stacking, so they hold only while the snapshot lives and its
// list is unchanged.
std::vector<const Client*> icon_desktops(const Snapshot& snapshot, const Rect& rect) {
    std::vector<const Client*> out;
    for (const auto& client : snapshot.stacking) {
        if (!client.readable || client.id == snapshot.own || !client.desktop_type || !client.viewable) continue;
        const Rect frame = client.frame();
        // The same monitor must pass both tests; holding one monitor while the rectangle meets
        // another is not enough.
        const bool holds_met_monitor = std::any_of(snapshot.monitors.begin(), snapshot.monitors.end(), [&](const MonitorRecord& m) {
            return frame.contains(m.rect()) && m.rect().meets(rect);
        });
        if (holds_met_monitor) out.push_back(&client);
    }
    return out;
}

WallpaperPlace wallpaper_place(const Snapshot& snapshot, const Rect& rect) {
    const auto icons = icon_desktops(snapshot, rect);
    if (icons.empty()) return WallpaperPlace{};
    // Without a compositing manager a 32-bit window is drawn as opaque as any other.
    const bool see_through =
        snapshot.compositing && std::all_of(icons.begin(), icons.end(), [](const Client* c) { return c->argb; });
    // The list is bottom first, so front is the lowest and back the highest. A single opaque icon
    // desktop among see-through ones puts ours above them all.
    const Client& sibling = see_through ? *icons.front() : *icons.back();
    return WallpaperPlace{see_through ? IconLayer::Transparent : IconLayer::Opaque, sibling.id, sibling.wm_class,
                          sibling.pid};
}

std::string place_text(const WallpaperPlace& place) {
    switch (place.icons) {
    case IconLayer::NoIcons:
        break;
    case IconLayer::Transparent:
        return fmt::format("{} 的桌面窗口 0x{:x} 之下", place.wm_class, place.sibling);
    case IconLayer::Opaque:
        return fmt::format("{} 的桌面窗口 0x{:x} 之上", place.wm_class, place.sibling);
    }
    return "最底层";
}

OwnStacking own_stacking(const Snapshot& snapshot) {
    // Walks up from the bottom until it meets ours or the first shown window of another type,
    // whichever is lower.
    for (const auto& client : snapshot.stacking) {
        if (client.id == snapshot.own) return OwnStacking{Stacking::Lowest, 0};
        // Windows that went away or are not shown stand nowhere.
        if (!client.desktop_type && client.readable && client.viewable) {
            const bool listed = std::any_of(snapshot.stacking.begin(), snapshot.stacking.end(),
                                            [&](const Client& c) { return c.id == snapshot.own; });
            return listed ? OwnStacking{Stacking::Raised, client.id} : OwnStacking{};
        }
    }
    return OwnStacking{};
}

Standing standing(const Snapshot& snapshot, const WallpaperPlace& place) {
    const auto index_of = [&](WindowId id) {
        const auto it = std::find_if(snapshot.stacking.begin(), snapshot.stacking.end(),
                                     [&](const Client& c) { return c.id == id && c.readable; });
        // The index grows with height in the stack; an unreadable window counts as not listed.
        return it == snapshot.stacking.end() ? std::optional<std::ptrdiff_t>() : std::optional(it - snapshot.stacking.begin());
    };
    const auto own = index_of(snapshot.own);
    if (!own) return Standing::NotListed;
    // Checked before the sibling, since an ordinary window under ours is wrong for every kind of
    // place.
    if (own_stacking(snapshot).state != Stacking::Lowest) return Standing::Misplaced;
    if (place.icons == IconLayer::NoIcons) return Standing::There;
    const auto sibling = index_of(place.sibling);
    if (!sibling) return Standing::There;
    const bool below = *own < *sibling;
    // With ours at 0 and the sibling at 1, below is true: right for Transparent, misplaced for
    // Opaque.
    return below == (place.icons == IconLayer::Transparent) ? Standing::There : Standing::Misplaced;
}

} // namespace lumo::desktop
