#pragma once
// A program under test, started with pipes on its standard streams and a given environment:
// lines written to its input, lines of its output read with time-outs, its standard error kept
// whole for log checks. Only the process started here is ever signalled.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace lumo::testing {

using namespace std::chrono_literals;

// The program's path on PATH (or the path itself when it holds a "/" and is executable); empty
// when there is none.
inline std::filesystem::path find_program(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        return ::access(std::string(name).c_str(), X_OK) == 0 ? std::filesystem::path(name) : std::filesystem::path();
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// The current environment with some variables set (a value) or removed (none).
inline std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        const std::string name(entry.substr(0, entry.find('=')));
        if (!changes.contains(name)) out.emplace_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (value) out.push_back(name + "=" + *value);
    }
    return out;
}

// The current environment for a program with a home of its own under `root` (its private runtime
// folder made there) and no display at all.
inline std::vector<std::string> environment_without_display(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    return environment_with({{"DISPLAY", std::nullopt},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"HOME", root.string()},
                             {"XDG_CONFIG_HOME", (root / "config").string()},
                             {"XDG_DATA_HOME", (root / "data").string()},
                             {"XDG_RUNTIME_DIR", (root / "runtime").string()}});
}

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> argv_text{program.string()};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text = environment;
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        if (spawned != 0) {
            pid_ = -1;
            ::close(err[0]);
            return;
        }
        // Standard error is drained all the time, so a chatty child never blocks on it.
        stderr_thread_ = std::thread([this, fd = err[0]] {
            char chunk[4096];
            for (;;) {
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0) break;
                std::lock_guard lock(stderr_mutex_);
                stderr_.append(chunk, static_cast<std::size_t>(n));
            }
            ::close(fd);
        });
    }
    ~ChildProcess() {
        close_stdin();
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (stderr_thread_.joinable()) stderr_thread_.join();
        if (stdout_ >= 0) ::close(stdout_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Writes the text and a line feed; false when the child no longer reads.
    bool write_line(std::string_view line) {
        std::string text(line);
        text += '\n';
        return write_raw(text);
    }
    bool write_raw(std::string_view bytes) {
        if (stdin_ < 0) return false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(stdin_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void close_stdin() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }

    // The next line of standard output without its line feed; none at the end of output or when
    // none came within the time-out.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const std::size_t end = out_buffer_.find('\n'); end != std::string::npos) {
                std::string line = out_buffer_.substr(0, end);
                out_buffer_.erase(0, end + 1);
                return line;
            }
            if (stdout_ < 0) return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(stdout_);
                stdout_ = -1;
                continue;
            }
            out_buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The rest of standard output up to its end; none when it had not ended at the time-out.
    std::optional<std::string> read_to_end(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (stdout_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(stdout_);
                stdout_ = -1;
                break;
            }
            out_buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        return std::exchange(out_buffer_, {});
    }

    // The exit code, or 128 + the signal; none when the child still ran at the time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = 5s) {
        if (exit_code_ || pid_ <= 0) return exit_code_;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            const pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exit_code_;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(2ms);
        }
    }

    // Everything written to standard error so far.
    std::string stderr_text() const {
        std::lock_guard lock(stderr_mutex_);
        return stderr_;
    }
    // Waits until standard error holds the text; false at the time-out.
    bool wait_for_stderr(std::string_view text, std::chrono::milliseconds timeout = 5s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (stderr_text().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string out_buffer_;
    std::optional<int> exit_code_;
    std::thread stderr_thread_;
    mutable std::mutex stderr_mutex_;
    std::string stderr_;
};

} // namespace lumo::testing
