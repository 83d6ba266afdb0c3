#include "src/logging/logger.hpp"

#include "platform/sys/file.hpp"
#include "platform/sys/paths.hpp"
#include "platform/sys/private_folder.hpp"
#include "platform/sys/utf8.hpp"
#include "src/logging/log_filter.hpp"
#include "src/logging/log_line.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace lumo::logging {
namespace {

constexpr std::string_view self_target = "lumo::logging";

// The environment's level: -1 when it gave none (the table applies). Written once by init.
std::atomic<int> g_environment{-1};

// The log file slot: comes into being with the first set_enabled; until then no record even
// looks at the logging lock.
std::atomic<bool> g_slot_exists{false};
std::mutex g_file_lock;
int g_file = -1;

// Standard error has a lock of its own, taken outside the logging lock.
std::mutex g_stderr_lock;

std::optional<Threshold> environment_threshold() {
    const int value = g_environment.load(std::memory_order_relaxed);
    if (value < 0) return std::nullopt;
    return static_cast<Threshold>(value);
}

// A failed or short write is dropped: the record has nowhere else to go.
void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The log says what was played and from where: its folders and the file are the user's alone,
// also a file an earlier version made open to others.
int open_log_file(const std::filesystem::path& path) {
    if (!sys::make_private_folder(path.parent_path().parent_path()) || !sys::make_private_folder(path.parent_path())) {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::fchmod(fd, 0600);
    return fd;
}

} // namespace

bool Logger::enabled(log::Level level, std::string_view target) const {
    return passes(level, target, environment_threshold());
}

void Logger::write(log::Level level, std::string_view target, std::string_view message) {
    std::string line = format_line(level, target, message, clock_());
    line += '\n';
    {
        std::lock_guard lock(g_stderr_lock);
        write_all(STDERR_FILENO, line);
    }
    if (!g_slot_exists.load(std::memory_order_acquire)) return;
    std::lock_guard lock(g_file_lock);
    // O_APPEND makes each write land whole at the end, whoever else appends.
    if (g_file >= 0) write_all(g_file, line);
}

void Logger::log(log::Level level, std::string_view target, std::string_view message) {
    if (enabled(level, target)) write(level, target, message);
}

void Logger::flush() const {
    std::lock_guard lock(g_file_lock);
}

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* value = std::getenv(level_variable);
        if (value != nullptr) {
            if (const auto threshold = parse_threshold(value)) {
                g_environment.store(static_cast<int>(*threshold), std::memory_order_relaxed);
            }
        }
        // A closed standard error (a parent gone) must make writes fail, not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        static Logger logger;
        log::set_sink(&logger);
    });
}

void set_enabled(bool on) {
    const auto path = on ? log_file_path() : std::nullopt;
    {
        std::lock_guard lock(g_file_lock);
        g_slot_exists.store(true, std::memory_order_release);
        const int opened = path ? open_log_file(*path) : -1;
        if (g_file >= 0) ::close(g_file);
        g_file = opened;
    }
    log::info(self_target, "日志记录已{}", on ? "开启" : "关闭");
}

std::optional<std::filesystem::path> log_file_path() {
    const auto folder = sys::app_data_dir();
    if (!folder) return std::nullopt;
    return *folder / "log" / "lumo.log";
}

std::optional<std::string> current_log_file() {
    if (g_slot_exists.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_file_lock);
    }
    const auto path = log_file_path();
    if (!path) return std::nullopt;
    auto text = sys::read_file(*path);
    if (!text || !utf8::is_valid(*text)) return std::nullopt;
    return std::move(*text);
}

} // namespace lumo::logging
