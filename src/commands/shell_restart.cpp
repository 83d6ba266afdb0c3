#include "src/commands/shell_restart.hpp"

#include "platform/sys/child_process.hpp"
#include "platform/sys/other_process.hpp"

#include <fmt/format.h>

#include <signal.h>

#include <system_error>
#include <thread>

namespace lumo::commands {

std::string end_shell_failed_text(std::string_view error) { return fmt::format("结束 explorer 失败: {}", error); }

std::string start_shell_failed_text(std::string_view error) { return fmt::format("启动 explorer 失败: {}", error); }

Result<ShellProcess> find_shell_process(const IsOurs& is_ours) {
    auto found = desktop::find_desktop_shell(is_ours);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return fail(std::string(desktop::no_desktop_shell_text));
    auto argv = sys::read_cmdline(static_cast<pid_t>((*found)->pid));
    if (!argv) return std::unexpected(std::move(argv.error()));
    return ShellProcess{**found, std::move(*argv)};
}

Result<void> restart_desktop_shell(const IsOurs& is_ours) {
    auto shell = find_shell_process(is_ours);
    if (!shell) return fail(end_shell_failed_text(shell.error().root()));
    const auto pid = static_cast<pid_t>(shell->shell.pid);
    if (auto killed = sys::send_signal(pid, SIGKILL); !killed) return fail(end_shell_failed_text(killed.error().root()));
    if (!sys::wait_gone(pid, shell_end_limit)) {
        return fail(end_shell_failed_text(fmt::format("进程 {} 在 {} 秒内未结束", pid, shell_end_limit.count() / 1000)));
    }
    std::this_thread::sleep_for(shell_restart_pause);

    auto started = sys::ChildProcess::spawn(sys::SpawnRequest{.argv = std::move(shell->argv),
                                                              .stdin_stream = sys::ChildStream::Null,
                                                              .stdout_stream = sys::ChildStream::Inherit,
                                                              .stderr_stream = sys::ChildStream::Inherit,
                                                              .own_process_group = true});
    if (!started) return fail(start_shell_failed_text(started.error().root()));
    // The shell outlives this call (and, as it should, our quitting): a thread of its own reaps
    // it whenever it ends, so it never lingers as a zombie of ours.
    try {
        std::thread([child = std::move(*started)]() mutable { (void)child.wait(); }).detach();
    } catch (const std::system_error& e) {
        return fail(start_shell_failed_text(e.code().message()));
    }
    return {};
}

} // namespace lumo::commands
