#pragma once
// A file manager's desktop for tests on a private Xvfb: `pcmanfm --desktop` (LXDE's), which draws
// its wallpaper and the icons of its desktop folder in an opaque desktop-type window per monitor.
// It runs with a home of its own (a desktop folder of three items, its settings and runtime
// folders) and no session bus; ready once its windows are shown; ended with the object.

#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lumo::testing {

class PcmanfmDesktop {
public:
    // `monitors`: how many desktop windows to wait for, one per monitor.
    PcmanfmDesktop(const std::string& display, std::size_t monitors) : display_(display) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-pcmanfm-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        home_ = pattern;
        namespace fs = std::filesystem;
        fs::create_directories(home_ / "Desktop" / "Maps");
        std::ofstream(home_ / "Desktop" / "notes.txt") << "notes\n";
        std::ofstream(home_ / "Desktop" / "song.mp3");
        fs::create_directories(home_ / "runtime");
        fs::permissions(home_ / "runtime", fs::perms::owner_all);
        process_ = std::make_unique<ChildProcess>(
            find_program("pcmanfm"), std::vector<std::string>{"--desktop"},
            environment_with({{"DISPLAY", display},
                              {"HOME", home_.string()},
                              {"XDG_CONFIG_HOME", (home_ / "config").string()},
                              {"XDG_CACHE_HOME", (home_ / "cache").string()},
                              {"XDG_DATA_HOME", (home_ / "data").string()},
                              {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
                              // No session bus: GIO neither finds nor starts one.
                              {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home_ / "no-bus").string()},
                              {"WAYLAND_DISPLAY", std::nullopt}}));
        if (!process_->started()) return;
        for (int i = 0; i < 1000 && windows().size() < monitors; ++i) std::this_thread::sleep_for(10ms);
        ready_ = windows().size() >= monitors;
    }
    ~PcmanfmDesktop() {
        process_.reset();
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }
    PcmanfmDesktop(const PcmanfmDesktop&) = delete;
    PcmanfmDesktop& operator=(const PcmanfmDesktop&) = delete;

    bool ok() const { return ready_; }
    pid_t pid() const { return process_ != nullptr ? process_->pid() : -1; }
    std::string stderr_text() const { return process_ != nullptr ? process_->stderr_text() : std::string(); }

    // Its shown windows that the window manager lists, bottom first.
    std::vector<Window> windows() const {
        std::vector<Window> out;
        Display* d = XOpenDisplay(display_.c_str());
        if (d == nullptr) return out;
        for (const Window w : window_property(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
            XWindowAttributes a{};
            const auto pid = window_property(d, w, "_NET_WM_PID", XA_CARDINAL);
            if (pid.size() == 1 && static_cast<pid_t>(pid[0]) == this->pid() && XGetWindowAttributes(d, w, &a) != 0 &&
                a.map_state == IsViewable) {
                out.push_back(w);
            }
        }
        XCloseDisplay(d);
        return out;
    }

private:
    static std::vector<unsigned long> window_property(Display* d, Window w, const char* name, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &n, &after,
                               &data) == Success &&
            data != nullptr && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + n);
        }
        if (data != nullptr) XFree(data);
        return out;
    }

    std::string display_;
    std::filesystem::path home_;
    std::unique_ptr<ChildProcess> process_;
    bool ready_ = false;
};

} // namespace lumo::testing

// Starts pcmanfm's desktop named `var` on the Xvfb `xvfb` over `monitors` monitors; skips
// (strict: fails) when pcmanfm is missing.
#define LUMO_PCMANFM_DESKTOP(var, xvfb, monitors)                                 \
    LUMO_REQUIRE_PROGRAM("pcmanfm");                                              \
    auto var = std::make_unique<::lumo::testing::PcmanfmDesktop>((xvfb).display(), (monitors)); \
    ASSERT_TRUE(var->ok()) << "pcmanfm did not show its desktop: " << var->stderr_text()
