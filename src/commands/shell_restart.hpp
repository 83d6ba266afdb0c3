#pragma once
// Restarting the desktop's shell (the program that draws the desktop): it is ended by force,
// awaited, and started again from its own command line after a short pause, detached from us.

#include "platform/desktop/desktop_shell.hpp"
#include "platform/sys/error.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::commands {

// How long the ended shell may take to go, and the pause before the new one starts.
inline constexpr std::chrono::milliseconds shell_end_limit{5000};
inline constexpr std::chrono::milliseconds shell_restart_pause{500};

// "结束 explorer 失败: {error}" and "启动 explorer 失败: {error}".
std::string end_shell_failed_text(std::string_view error);
std::string start_shell_failed_text(std::string_view error);

// Which owners are ours: our renderer's windows are desktop-type too, and are never taken for
// the shell. (Not "any child of ours": a shell we restarted is our child, and must be found
// again by the next restart.)
using IsOurs = std::function<bool(std::uint32_t pid)>;

// The shell as it would be restarted: its window, pid and command line.
struct ShellProcess {
    desktop::DesktopShell shell;
    std::vector<std::string> argv;
};

// Finds the shell and reads its command line. Errors are the bare texts: no display, no desktop
// window with an owner ("未找到桌面进程"), or the system's text for an unreadable command line.
Result<ShellProcess> find_shell_process(const IsOurs& is_ours);

// Ends the shell (SIGKILL), waits until it is gone, pauses, and starts its command line again in
// a process group of its own with standard input from /dev/null, reaped in the background. The
// errors are the page's texts: "结束 explorer 失败: …" until it is gone, "启动 explorer 失败: …"
// after (the old shell has then already ended).
Result<void> restart_desktop_shell(const IsOurs& is_ours);

} // namespace lumo::commands
