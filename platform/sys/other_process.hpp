#pragma once
// Another program's process, known only by its pid (it is not our child, so it cannot be waited
// for): its command line and parent as /proc tells them, ending it, and waiting for it to go.

#include "platform/sys/error.hpp"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lumo::sys {

// A command line longer than this is not one we could start again as it was.
inline constexpr std::size_t max_cmdline_bytes = 1 << 20;

// The argument vector of /proc/<pid>/cmdline; fails with the system's text when it cannot be
// read, is empty (a kernel thread, or a process already gone) or is longer than the bound.
Result<std::vector<std::string>> read_cmdline(pid_t pid);

// The parent's pid from /proc/<pid>/stat; none when it cannot be read.
std::optional<pid_t> parent_pid(pid_t pid);

// Gone: no such process, or it has ended and only waits for its parent to reap it.
bool process_gone(pid_t pid);

// Sends `signal`; the system's text on failure.
Result<void> send_signal(pid_t pid, int signal);

// Polls until the process is gone; false when `limit` passed first.
bool wait_gone(pid_t pid, std::chrono::milliseconds limit);

} // namespace lumo::sys
