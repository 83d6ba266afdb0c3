#pragma once
// An EWMH window manager for tests on a private Xvfb: openbox with a private HOME (its
// configuration and state stay out of the user's) and no session manager. Started on the
// given display; ready once it has set _NET_SUPPORTING_WM_CHECK; stopped with the object.

#include "tools/testing/require_tool.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace lumo::testing {

class Openbox {
public:
    explicit Openbox(const std::string& display) {
        char home_template[] = "/tmp/lumo-openbox-XXXXXX";
        if (::mkdtemp(home_template) == nullptr) return;
        home_ = home_template;
        std::vector<std::string> env_strings{"DISPLAY=" + display, "HOME=" + home_.string(),
                                             "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                             "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                                             "XDG_DATA_HOME=" + (home_ / "data").string(), "PATH=/usr/bin:/bin"};
        std::vector<char*> env;
        for (auto& s : env_strings) env.push_back(s.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
        if (::posix_spawnp(&pid_, "openbox", &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ > 0) ready_ = wait_ready(display);
    }
    ~Openbox() {
        stop();
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    bool ok() const { return ready_; }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    static bool wait_ready(const std::string& display) {
        Display* d = XOpenDisplay(display.c_str());
        if (d == nullptr) return false;
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        bool ready = false;
        for (int i = 0; i < 500 && !ready; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long n = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                                   &data) == Success &&
                n == 1) {
                ready = true;
            }
            if (data != nullptr) XFree(data);
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Openbox sets the check window before it manages windows, and a map request made
        // while it starts is lost: it is ready once a probe window it has to map for us shows,
        // asked again every 100 ms.
        if (ready) {
            ready = false;
            Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
            for (int i = 0; i < 500 && !ready; ++i) {
                if (i % 10 == 0) {
                    XUnmapWindow(d, probe);
                    XMapWindow(d, probe);
                    XSync(d, False);
                }
                XWindowAttributes a{};
                ready = XGetWindowAttributes(d, probe, &a) != 0 && a.map_state == IsViewable;
                if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            XDestroyWindow(d, probe);
            XSync(d, False);
        }
        XCloseDisplay(d);
        return ready;
    }

    pid_t pid_ = -1;
    bool ready_ = false;
    std::filesystem::path home_;
};

} // namespace lumo::testing

// Starts openbox named `var` on the Xvfb `xvfb`; skips (strict: fails) when openbox is missing.
#define LUMO_PRIVATE_OPENBOX(var, xvfb)                  \
    LUMO_REQUIRE_PROGRAM("openbox");                     \
    ::lumo::testing::Openbox var{(xvfb).display()};      \
    ASSERT_TRUE(var.ok()) << "openbox did not start"
