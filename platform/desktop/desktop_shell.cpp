/*
 * Picks the process behind the desktop from a list of desktop windows; the display query only
 * supplies the current list and passes its error on.
 */
#include "platform/desktop/desktop_shell.hpp"

#include "platform/desktop/x_desktop.hpp"

namespace lumo::desktop {

std::optional<DesktopShell> pick_desktop_shell(std::span<const DesktopWindow> windows,
                                               const std::function<bool(std::uint32_t pid)>& is_ours) {
    for (const auto& window : windows) {
        // Pid 0 is treated like a missing owner.
        if (!window.pid || *window.pid == 0) continue;
        // An empty is_ours claims no window.
        if (is_ours && is_ours(*window.pid)) continue;
        return DesktopShell{*window.pid, window.id};
    }
    return std::nullopt;
}

Result<std::optional<DesktopShell>> find_desktop_shell(const std::function<bool(std::uint32_t pid)>& is_ours) {
    auto windows = owned_desktop_windows();
    if (!windows) return std::unexpected(std::move(windows.error()));
    return pick_desktop_shell(*windows, is_ours);
}

} // namespace lumo::desktop
