#pragma once
// A private PulseAudio daemon for one test: its socket, home and runtime folders live in a fresh
// folder of its own, so tests running side by side never meet, and it is stopped by its own pid.
// The test process is pointed at it through PULSE_SERVER, HOME and XDG_RUNTIME_DIR.

#include "platform/audio/pulse_connection.hpp"
#include "tools/testing/scoped_env.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumo::audio::testing {

// Runs a program (no shell) with the current environment; its standard output, or none when it
// could not run or failed.
inline std::optional<std::string> run_program(std::vector<std::string> argv) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    if (rc != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// A child process started in the background and stopped (by its pid) at the end of the scope.
class Child {
public:
    Child(std::vector<std::string> argv, const std::filesystem::path& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }
    bool running() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

class PulseDaemon {
public:
    // Null sinks by name; the first is the default.
    explicit PulseDaemon(std::vector<std::string> sinks)
        : sinks_(std::move(sinks)), server_("PULSE_SERVER", "unix:" + (dir_.path() / "native").string()),
          home_("HOME", (dir_.path() / "home").string()), runtime_("XDG_RUNTIME_DIR", (dir_.path() / "run").string()) {
        std::filesystem::create_directories(dir_.path() / "home");
        std::filesystem::create_directories(dir_.path() / "run");
        start();
    }

    // Starts the daemon (again) and waits until it answers; false when it never does.
    bool start() {
        std::vector<std::string> argv{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-F", "/dev/null",
                                      "--use-pid-file=no", "--disable-shm=yes",
                                      "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket().string()};
        for (const auto& sink : sinks_) {
            argv.push_back("-L");
            argv.push_back("module-null-sink sink_name=" + sink + " sink_properties=device.description=" + sink + "-desc");
        }
        daemon_ = std::make_unique<Child>(argv, dir_.path() / "daemon.log");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(socket()) && PulseConnection::connect("lumo-test", std::chrono::milliseconds(500))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void stop() {
        daemon_.reset();
        std::error_code ec;
        std::filesystem::remove(socket(), ec);
    }
    bool ready() const { return daemon_ && daemon_->running(); }

    std::filesystem::path socket() const { return dir_.path() / "native"; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // pactl with these arguments; its output, or none when it failed.
    std::optional<std::string> pactl(std::vector<std::string> args) const {
        args.insert(args.begin(), "pactl");
        return run_program(std::move(args));
    }

private:
    lumo::testing::TempDir dir_;
    std::vector<std::string> sinks_;
    lumo::testing::ScopedEnv server_;
    lumo::testing::ScopedEnv home_;
    lumo::testing::ScopedEnv runtime_;
    std::unique_ptr<Child> daemon_;
};

// Float stereo 44100 Hz samples, as parec records them.
inline std::vector<float> read_raw_floats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// Frame indices where the left channel rises above `threshold` after at least `gap` quiet frames.
inline std::vector<std::size_t> onsets(const std::vector<float>& s, float threshold, std::size_t gap = 2000) {
    std::vector<std::size_t> out;
    std::size_t quiet = gap;
    for (std::size_t i = 0; i * 2 < s.size(); ++i) {
        if (std::abs(s[i * 2]) > threshold) {
            if (quiet >= gap) out.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return out;
}

} // namespace lumo::audio::testing
