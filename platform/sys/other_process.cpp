#include "platform/sys/other_process.hpp"

#include "platform/sys/unique_fd.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

namespace lumo::sys {
namespace {

// The whole file, at most `limit` bytes; none on a read error, the errno kept.
std::optional<std::string> read_proc_file(const std::string& path, std::size_t limit, bool& too_long) {
    too_long = false;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            too_long = true;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The state letter and the parent from /proc/<pid>/stat; the name in parentheses may hold
// blanks and parentheses itself, so the fields are read after its last ')'.
struct StatFields {
    char state = '?';
    pid_t parent = 0;
};

std::optional<StatFields> read_stat(pid_t pid) {
    bool too_long = false;
    const auto text = read_proc_file("/proc/" + std::to_string(pid) + "/stat", 64 * 1024, too_long);
    if (!text) return std::nullopt;
    const auto close = text->rfind(')');
    if (close == std::string::npos || close + 2 >= text->size()) return std::nullopt;
    StatFields fields;
    fields.state = (*text)[close + 2];
    const std::string rest = text->substr(close + 3);
    try {
        fields.parent = static_cast<pid_t>(std::stol(rest));
    } catch (...) {
        return std::nullopt;
    }
    return fields;
}

} // namespace

Result<std::vector<std::string>> read_cmdline(pid_t pid) {
    bool too_long = false;
    const auto text = read_proc_file("/proc/" + std::to_string(pid) + "/cmdline", max_cmdline_bytes, too_long);
    if (too_long) return fail(std::strerror(E2BIG));
    if (!text) return fail(std::strerror(errno));
    if (text->empty()) return fail(std::strerror(ESRCH));
    std::vector<std::string> argv;
    std::string_view rest(*text);
    // Each argument ends with a NUL; a program that rewrote its arguments may have left the
    // last one unterminated.
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        argv.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return argv;
}

std::optional<pid_t> parent_pid(pid_t pid) {
    const auto fields = read_stat(pid);
    if (!fields) return std::nullopt;
    return fields->parent;
}

bool process_gone(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    const auto fields = read_stat(pid);
    // Unreadable while kill still reaches it: it went between the two looks.
    if (!fields) return ::kill(pid, 0) != 0 && errno == ESRCH;
    return fields->state == 'Z' || fields->state == 'X';
}

Result<void> send_signal(pid_t pid, int signal) {
    if (::kill(pid, signal) != 0) return fail(std::strerror(errno));
    return {};
}

bool wait_gone(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (process_gone(pid)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace lumo::sys
