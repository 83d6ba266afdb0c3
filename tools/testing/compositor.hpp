#pragma once
// A compositing manager for tests on a private Xvfb: Debian's xcompmgr, which blends 32-bit
// windows over what lies below them. Ready once it owns the _NET_WM_CM_S0 selection; ended with
// the object, or by `stop`.

#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace lumo::testing {

class Compositor {
public:
    explicit Compositor(const std::string& display)
        : process_(std::make_unique<ChildProcess>(find_program("xcompmgr"), std::vector<std::string>{},
                                                  environment_with({{"DISPLAY", display}}))) {
        if (!process_->started()) return;
        Display* d = XOpenDisplay(display.c_str());
        if (d == nullptr) return;
        const Atom selection = XInternAtom(d, "_NET_WM_CM_S0", False);
        for (int i = 0; i < 500 && !ready_; ++i) {
            ready_ = XGetSelectionOwner(d, selection) != None;
            if (!ready_) std::this_thread::sleep_for(10ms);
        }
        XCloseDisplay(d);
    }

    bool ok() const { return ready_; }
    // Ends it: the selection goes with it, and 32-bit windows are drawn opaque again.
    void stop() { process_.reset(); }

private:
    std::unique_ptr<ChildProcess> process_;
    bool ready_ = false;
};

} // namespace lumo::testing

// Starts xcompmgr named `var` on the Xvfb `xvfb`; skips (strict: fails) when it is missing.
#define LUMO_PRIVATE_COMPOSITOR(var, xvfb)                     \
    LUMO_REQUIRE_PROGRAM("xcompmgr");                          \
    ::lumo::testing::Compositor var{(xvfb).display()};         \
    ASSERT_TRUE(var.ok()) << "xcompmgr did not start"
