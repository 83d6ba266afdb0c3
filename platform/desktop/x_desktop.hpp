#pragma once
// The desktop through an X connection of our own: readings of the window manager's windows, the
// monitors and the screen's power state, and the requests that put the wallpaper window below
// everything. A connection of its own keeps the readings going while the wallpaper window (and
// the window layer's connection with it) is dropped, and keeps their errors out of the window
// layer's way: every query runs under an error trap, so a window that goes away while it is
// read only drops out of the reading.

#include "platform/desktop/desktop_rules.hpp"
#include "platform/desktop/snapshot.hpp"
#include "platform/sys/error.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumo::desktop {

// A managed desktop-type window: the file managers' desktops, and ours.
struct DesktopWindow {
    WindowId id = 0;
    std::optional<std::uint32_t> pid;
    std::string wm_class;
    Rect frame;
    bool operator==(const DesktopWindow&) const = default;
};

inline constexpr std::string_view no_display_text = "没有可用的 X11 显示(DISPLAY 未设置或无法连接)";

class XDesktop {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to the display named (none: DISPLAY). Fails with `no_display_text`.
    static Result<std::unique_ptr<XDesktop>> open(const char* display_name = nullptr);
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // A whole reading now, with `own` as our window (0: none).
    Snapshot read(WindowId own);
    // The last reading unless the desktop has changed since (root property, structure, RandR
    // or screen-saver events, drained without blocking, or other monitors) or it is 5 s old.
    const Snapshot& sample(WindowId own, Clock::time_point now);
    std::uint64_t reads() const { return reads_; }

    std::vector<MonitorRecord> monitors();
    std::vector<DesktopWindow> desktop_windows();
    // Desktop-type windows that name their owner (_NET_WM_PID): the window manager's clients,
    // then the root's own children (a desktop drawn while no window manager runs), each once.
    std::vector<DesktopWindow> owned_desktop_windows();
    Rect root();

    // Before the window is shown: below every other window, on every workspace, out of the
    // task bar and pager, never focused, and no input shape, so clicks reach what lies below.
    Result<void> set_wallpaper_properties(WindowId own);
    // After it is shown: waits up to `limit` for the window manager to list it at its place for
    // the rectangle (`wallpaper_place`), asking once for each place it is not at; gives the place.
    Result<WallpaperPlace> settle(WindowId own, const Rect& rect, Clock::duration limit = std::chrono::seconds(1));
    // Asks the window manager for the place: the bottom, or directly below or above its icon
    // desktop (by _NET_RESTACK_WINDOW where the reading says it is supported).
    void restack(WindowId own, const Snapshot& reading, const WallpaperPlace& place);
    void move_resize(WindowId own, const Rect& rect);

private:
    struct Impl;
    explicit XDesktop(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    Snapshot last_;
    bool have_last_ = false;
    WindowId last_own_ = 0;
    Clock::time_point last_at_{};
    std::uint64_t reads_ = 0;
};

// The monitors of the display in the server's order; empty when there is no display.
std::vector<MonitorRecord> list_monitors();
// The managed desktop-type windows of the display; empty when there is no display.
std::vector<DesktopWindow> desktop_windows();
// The same as the method, on a connection of its own; fails with `no_display_text`.
Result<std::vector<DesktopWindow>> owned_desktop_windows();

} // namespace lumo::desktop
