#pragma once
// A private X server for tests: Xvfb on a display number it picks itself (-displayfd), so tests
// running side by side never share or collide. Stopped with the object; only it is killed.

#include "tools/testing/require_tool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace lumo::testing {

class Xvfb {
public:
    // `screen` is WxHxDEPTH. `ok()` tells whether the server came up.
    explicit Xvfb(const std::string& screen = "640x480x24") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string screen_arg = screen;
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                        const_cast<char*>("-screen"), const_cast<char*>("0"), screen_arg.data(),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-noreset"),
                        nullptr};
        const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        // Xvfb writes the number it picked once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (in_environment_) {
            if (old_display_) {
                ::setenv("DISPLAY", old_display_->c_str(), 1);
            } else {
                ::unsetenv("DISPLAY");
            }
        }
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !display_.empty(); }
    // ":N"
    const std::string& display() const { return display_; }

    // Points this process's DISPLAY at the server until the object goes (for in-process X clients).
    void use_in_this_process() {
        if (!in_environment_) {
            if (const char* old = std::getenv("DISPLAY")) old_display_ = old;
            in_environment_ = true;
        }
        ::setenv("DISPLAY", display_.c_str(), 1);
    }

private:
    pid_t pid_ = -1;
    std::string display_;
    bool in_environment_ = false;
    std::optional<std::string> old_display_;
};

} // namespace lumo::testing

// Starts a private Xvfb named `var`; skips (strict: fails) the test when Xvfb is missing.
#define LUMO_PRIVATE_XVFB(var, ...)                                   \
    LUMO_REQUIRE_PROGRAM("Xvfb");                                     \
    ::lumo::testing::Xvfb var{__VA_ARGS__};                           \
    ASSERT_TRUE(var.ok()) << "Xvfb did not start"
