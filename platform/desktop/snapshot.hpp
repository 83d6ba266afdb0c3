#pragma once
// One reading of the X desktop: what the window manager says about its windows, the monitors,
// the work area and the screen's power state. The rules over it are pure, so they are tested
// on recorded readings without a server.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo::desktop {

using WindowId = unsigned long;  // an X window

// The window manager's value of _NET_WM_DESKTOP for a window shown on every workspace.
inline constexpr std::uint32_t all_workspaces = 0xFFFFFFFFu;

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    std::int64_t right() const { return std::int64_t{x} + width; }
    std::int64_t bottom() const { return std::int64_t{y} + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    // Whether `inner` lies whole inside this one.
    bool contains(const Rect& inner) const {
        return x <= inner.x && y <= inner.y && right() >= inner.right() && bottom() >= inner.bottom();
    }
    bool meets(const Rect& other) const { return !intersect(other).empty(); }
    Rect intersect(const Rect& other) const;
    bool operator==(const Rect&) const = default;
};

struct MonitorRecord {
    std::string device;  // the monitor's name; an automatic monitor's is its output's
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool primary = false;
    Rect rect() const { return Rect{x, y, width, height}; }
    bool operator==(const MonitorRecord&) const = default;
};

// _NET_FRAME_EXTENTS: the decorations the window manager draws around a client.
struct FrameExtents {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    bool operator==(const FrameExtents&) const = default;
};

// A window of _NET_CLIENT_LIST_STACKING as it was read.
struct Client {
    WindowId id = 0;
    bool readable = true;  // false: it went away while it was read (BadWindow)
    bool viewable = false;
    Rect geometry;  // the client window in root coordinates
    FrameExtents extents;
    std::optional<std::uint32_t> workspace;  // none: the window manager set none
    bool desktop_type = false;
    bool dock_type = false;
    bool hidden = false;
    bool fullscreen = false;
    bool maximized_vert = false;
    bool maximized_horz = false;
    bool argb = false;  // a 32-bit visual: it may let what lies below show through
    std::string wm_class;  // the class part of WM_CLASS
    std::optional<std::uint32_t> pid;

    Rect frame() const {
        return Rect{geometry.x - extents.left, geometry.y - extents.top, geometry.width + extents.left + extents.right,
                    geometry.height + extents.top + extents.bottom};
    }
};

enum class OwnWindow { None, Viewable, Unmapped, Gone };

struct Snapshot {
    // The EWMH window manager behind _NET_SUPPORTING_WM_CHECK; none when no such one runs.
    std::optional<std::string> wm_name;
    bool supports_desktop_type = false;
    bool supports_stacking = false;
    bool supports_restack = false;  // _NET_RESTACK_WINDOW
    // A compositing manager owns _NET_WM_CM_S<screen>: a 32-bit window lets what lies below it show.
    bool compositing = false;
    Rect root;
    std::vector<MonitorRecord> monitors;
    std::optional<std::uint32_t> current_workspace;
    std::vector<Rect> workareas;  // _NET_WORKAREA, one per workspace
    std::vector<Client> stacking;  // bottom first
    std::vector<Rect> override_redirect;  // viewable override-redirect children of the root
    bool saver_on = false;
    std::optional<bool> dpms_on;  // none: the server has no DPMS
    WindowId own = 0;
    OwnWindow own_state = OwnWindow::None;

    // The work area of the current workspace; the root when the window manager gives none.
    Rect workarea() const;
};

} // namespace lumo::desktop
