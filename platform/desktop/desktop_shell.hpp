#pragma once
// The desktop's shell: the program that draws the desktop (a file manager's desktop, a desktop
// shell), found as the owner of a desktop-type window. It is what a "restart the desktop" action
// ends and starts again.

#include "platform/desktop/snapshot.hpp"
#include "platform/sys/error.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace lumo::desktop {

struct DesktopWindow;

struct DesktopShell {
    std::uint32_t pid = 0;
    WindowId window = 0;
    bool operator==(const DesktopShell&) const = default;
};

inline constexpr std::string_view no_desktop_shell_text = "未找到桌面进程";

// The owner of the first of `windows` whose pid `is_ours` does not claim (our own wallpaper
// windows are desktop-type too); none when every window is ours or names no owner.
std::optional<DesktopShell> pick_desktop_shell(std::span<const DesktopWindow> windows,
                                               const std::function<bool(std::uint32_t pid)>& is_ours);

// The same over the display's windows now; fails with the no-display text.
Result<std::optional<DesktopShell>> find_desktop_shell(const std::function<bool(std::uint32_t pid)>& is_ours);

} // namespace lumo::desktop
