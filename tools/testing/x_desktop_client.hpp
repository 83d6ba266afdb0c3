#pragma once
// A second X client for desktop tests: it makes the windows that cover (or do not cover) the
// wallpaper, sets RandR monitors, switches workspaces and forces the screen saver, as the user's
// own programs and settings would.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace lumo::testing {

struct TestMonitor {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class XDesktopClient {
public:
    explicit XDesktopClient(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~XDesktopClient() {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    XDesktopClient(const XDesktopClient&) = delete;
    XDesktopClient& operator=(const XDesktopClient&) = delete;
    bool ok() const { return d_ != nullptr; }
    Display* display() const { return d_; }
    Window root() const { return DefaultRootWindow(d_); }
    Atom atom(const char* name) const { return XInternAtom(d_, name, False); }

    // Replaces the server's monitors. The first takes the output "screen", so its automatic
    // monitor does not stay beside them.
    void set_monitors(const std::vector<TestMonitor>& monitors) {
        int n = 0;
        if (XRRMonitorInfo* old = XRRGetMonitors(d_, root(), False, &n)) {
            // The output's automatic monitor goes by itself once another takes the output.
            for (int i = 0; i < n; ++i) {
                if (!old[i].automatic) XRRDeleteMonitor(d_, root(), old[i].name);
            }
            XRRFreeMonitors(old);
        }
        XRRScreenResources* res = XRRGetScreenResources(d_, root());
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            const auto& m = monitors[i];
            XRRMonitorInfo* info = XRRAllocateMonitor(d_, (i == 0 && res != nullptr && res->noutput > 0) ? 1 : 0);
            info->name = atom(m.name.c_str());
            info->primary = i == 0;
            info->automatic = False;
            info->x = m.x;
            info->y = m.y;
            info->width = m.width;
            info->height = m.height;
            info->mwidth = m.width / 4;
            info->mheight = m.height / 4;
            if (info->noutput > 0) info->outputs[0] = res->outputs[0];
            XRRSetMonitor(d_, root(), info);
            XRRFreeMonitors(info);
        }
        if (res != nullptr) XRRFreeScreenResources(res);
        XSync(d_, False);
    }
    void delete_monitor(const std::string& name) {
        XRRDeleteMonitor(d_, root(), atom(name.c_str()));
        XSync(d_, False);
    }

    struct WindowSpec {
        int x = 0;
        int y = 0;
        unsigned width = 100;
        unsigned height = 100;
        std::vector<std::string> states{};  // _NET_WM_STATE_… names set before mapping
        std::string type{};                // _NET_WM_WINDOW_TYPE_… name, empty: normal
        long workspace = -1;               // _NET_WM_DESKTOP before mapping; -1: the window manager's choice
        std::string wm_class = "LumoTest";
        bool override_redirect = false;
        // A 32-bit window, cleared to see-through: what a compositing manager shows below it
        // shows through where nothing is painted (`fill`).
        bool argb = false;
    };
    // Makes and maps a window, and waits until it is viewable.
    Window show(const WindowSpec& spec) {
        XSetWindowAttributes a{};
        a.override_redirect = spec.override_redirect ? True : False;
        a.background_pixel = WhitePixel(d_, DefaultScreen(d_));
        unsigned long mask = CWOverrideRedirect | CWBackPixel;
        int depth = CopyFromParent;
        Visual* visual = CopyFromParent;
        XVisualInfo argb{};
        if (spec.argb && XMatchVisualInfo(d_, DefaultScreen(d_), 32, TrueColor, &argb) != 0) {
            depth = 32;
            visual = argb.visual;
            a.colormap = XCreateColormap(d_, root(), argb.visual, AllocNone);
            a.background_pixel = 0;
            a.border_pixel = 0;
            mask |= CWColormap | CWBorderPixel;
        }
        Window w = XCreateWindow(d_, root(), spec.x, spec.y, spec.width, spec.height, 0, depth, InputOutput, visual,
                                 mask, &a);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = spec.x;
        hints.y = spec.y;
        hints.width = static_cast<int>(spec.width);
        hints.height = static_cast<int>(spec.height);
        XSetWMNormalHints(d_, w, &hints);
        std::string name = spec.wm_class;
        XClassHint class_hint{name.data(), name.data()};
        XSetClassHint(d_, w, &class_hint);
        if (!spec.states.empty()) {
            std::vector<Atom> atoms;
            for (const auto& s : spec.states) atoms.push_back(atom(s.c_str()));
            XChangeProperty(d_, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        }
        if (!spec.type.empty()) {
            Atom t = atom(spec.type.c_str());
            XChangeProperty(d_, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&t), 1);
        }
        if (spec.workspace >= 0) {
            unsigned long ws = static_cast<unsigned long>(spec.workspace);
            XChangeProperty(d_, w, atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&ws), 1);
        }
        XMapWindow(d_, w);
        XSync(d_, False);
        wait_viewable(w, spec.workspace < 0 || spec.workspace == current_workspace());
        return w;
    }
    // Paints a rectangle of the window in one colour (for a 32-bit window, premultiplied ARGB).
    void fill(Window w, int x, int y, unsigned width, unsigned height, unsigned long pixel) {
        GC gc = XCreateGC(d_, w, 0, nullptr);
        XSetForeground(d_, gc, pixel);
        XFillRectangle(d_, w, gc, x, y, width, height);
        XFreeGC(d_, gc);
        XSync(d_, False);
    }
    void destroy(Window w) {
        XDestroyWindow(d_, w);
        XSync(d_, False);
    }
    void move(Window w, int x, int y) {
        XMoveWindow(d_, w, x, y);
        XSync(d_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    long current_workspace() {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long value = 0;
        if (XGetWindowProperty(d_, root(), atom("_NET_CURRENT_DESKTOP"), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            n == 1) {
            value = reinterpret_cast<long*>(data)[0];
        }
        if (data != nullptr) XFree(data);
        return value;
    }
    // Asks the window manager for another workspace and waits until it is there.
    void switch_workspace(long index) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = root();
        e.xclient.message_type = atom("_NET_CURRENT_DESKTOP");
        e.xclient.format = 32;
        e.xclient.data.l[0] = index;
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d_, False);
        for (int i = 0; i < 200 && current_workspace() != index; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    void force_screen_saver(bool on) {
        XForceScreenSaver(d_, on ? ScreenSaverActive : ScreenSaverReset);
        XSync(d_, False);
    }

private:
    void wait_viewable(Window w, bool expect_viewable) {
        for (int i = 0; i < 200; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d_, w, &a) != 0 && (a.map_state == IsViewable || !expect_viewable)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The window manager sets its frame, states and the stacking list around the map.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    Display* d_;
};

} // namespace lumo::testing
