/*
 * Chooses the desktop by a chain of checks: a named Wayland display, a connection to it, then its
 * layer shell. The first check that fails logs its reason and falls back to X11, with the Wayland
 * member left null. `run` hands that member to the event loop only when it is set.
 */
#include "src/wall/session_desktop.hpp"

#include "platform/desktop/x_desktop.hpp"
#include "platform/sys/log.hpp"
#include "src/wall/wayland_desktop_link.hpp"
#include "src/wall/x_desktop_link.hpp"

#include <cstdlib>

namespace lumo::wall {
namespace {

constexpr std::string_view session_log_target = "lumo::win";

// Null when no X display opens; the session then has no desktop at all, and the caller must cope
// with that.
std::unique_ptr<Desktop> x11_desktop() {
    auto x = desktop::XDesktop::open();
    if (!x) return nullptr;
    return std::make_unique<XDesktopLink>(std::move(*x));
}

} // namespace

SessionDesktop open_session_desktop() {
    const char* named = std::getenv("WAYLAND_DISPLAY");
    // An empty value counts as unset.
    if (named == nullptr || *named == '\0') {
        log::info(session_log_target, "[attach] 未设置 WAYLAND_DISPLAY,壁纸走 X11");
        return SessionDesktop{nullptr, x11_desktop()};
    }
    auto connection = wayland::Connection::open();
    if (!connection) {
        log::info(session_log_target, "[attach] 连不上 Wayland 合成器 {}({}),壁纸走 X11", named,
                  connection.error().message());
        return SessionDesktop{nullptr, x11_desktop()};
    }
    // A working connection is not enough: without this protocol it is dropped on return, and X11
    // is used.
    if ((*connection)->layer_shell() == nullptr) {
        log::info(session_log_target, "[attach] Wayland 合成器 {} 没有 layer-shell 协议(如 GNOME),壁纸走 X11(XWayland)",
                  named);
        return SessionDesktop{nullptr, x11_desktop()};
    }
    // One connection serves both the event loop and the desktop link, so ownership is shared
    // between them.
    std::shared_ptr<wayland::Connection> shared(std::move(*connection));
    log::info(session_log_target, "[attach] Wayland 合成器 {} 提供 layer-shell 协议,壁纸放在输出的背景层上", named);
    return SessionDesktop{shared, std::make_unique<WaylandDesktopLink>(shared)};
}

} // namespace lumo::wall
