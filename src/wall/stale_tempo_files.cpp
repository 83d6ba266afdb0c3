/*
 * Sweeps a folder for tempo files whose writer is gone, judged by the pid in the name; files with
 * the caller's own pid go too, so the sweep has to run before this process writes its own.
 */
#include "src/wall/stale_tempo_files.hpp"

#include <signal.h>

#include <cerrno>
#include <optional>
#include <string>

namespace lumo::wall {
namespace {

// The pid of "lumo-bgm-{pid}-…", none for other names.
std::optional<pid_t> owner_pid(std::string_view name) {
    name.remove_prefix(tempo_file_prefix.size());
    const std::size_t dash = name.find('-');
    // At most nine digits keep the sum below within a 32-bit pid_t: 999999999 still fits.
    if (dash == 0 || dash == std::string_view::npos || dash > 9) return std::nullopt;
    pid_t pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

} // namespace

// Signal 0 is not delivered, it only tests the pid, and EPERM still means that the process exists.
// Zero and negative values are refused first because kill takes them for process groups.
bool process_alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

void remove_stale_tempo_files(const std::filesystem::path& folder, pid_t own_pid,
                              const std::function<bool(pid_t)>& alive) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        // Bytes, not decoded text: the prefix is ASCII, which no repair of bad bytes changes.
        const std::string name = it->path().filename().string();
        if (!name.starts_with(tempo_file_prefix)) continue;
        if (const auto pid = owner_pid(name); pid && *pid != own_pid && alive(*pid)) continue;
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
}

} // namespace lumo::wall
