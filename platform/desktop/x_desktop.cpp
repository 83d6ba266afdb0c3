/*
 * Reads the X11 desktop over one Xlib connection into Snapshot values and sends the window manager
 * the requests that place the wallpaper window. Impl owns the connection and does the querying,
 * while XDesktop decides when a new reading is due and keeps the last one. A call to sample drains
 * the event queue, probes for changes that sent no event, and reads again when either finds
 * something, the window differs or the reading is old. Placement runs from
 * set_wallpaper_properties before mapping to settle after it, which alternates readings with
 * restack requests until the window stands in place. Queries of other clients' windows run under
 * an ErrorTrap, because such a window can vanish between two requests.
 */
#include "platform/desktop/x_desktop.hpp"

#include "platform/desktop/desktop_rules.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/shape.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <thread>

namespace lumo::desktop {
namespace {

// Xlib's error handler is one for the process. While a trap is set, errors of our connection
// are counted here; those of any other connection go on to the handler that was set before.
Display* trapped_display = nullptr;
// Runs over the whole life of a trap, so code that judges a single window compares it with a value
// saved beforehand instead of with zero.
int trapped_errors = 0;
XErrorHandler previous_handler = nullptr;

int trap_error(Display* display, XErrorEvent* error) {
    if (display == trapped_display) {
        ++trapped_errors;
        return 0;
    }
    return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

// Brackets a group of requests so that their errors are counted instead of reaching Xlib's default
// handler, which ends the process. The state lies in globals, so one trap may exist at a time: an
// inner one would save trap_error as its own previous handler and clear the display when it ends.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        // Requests are buffered and their errors come back later. This sync delivers the errors of
        // earlier requests to the old handler before counting starts.
        XSync(display_, False);
        trapped_display = display_;
        trapped_errors = 0;
        previous_handler = XSetErrorHandler(&trap_error);
    }
    ~ErrorTrap() {
        // Waits for errors still on their way while the trap is in place; without it they would
        // reach the restored handler. It also sends whatever requests the scope left in the
        // buffer.
        XSync(display_, False);
        XSetErrorHandler(previous_handler);
        trapped_display = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Counts the errors that have arrived so far. After requests without a reply, call XSync first
    // or the count may be too low.
    int errors() const { return trapped_errors; }

private:
    Display* display_;
};

// Indexes into both atom_names and Impl::atoms, so the order here must match the strings below.
// AtomCount stays last because it gives the size of both arrays.
enum AtomName {
    NetSupportingWmCheck,
    NetWmName,
    Utf8String,
    NetSupported,
    NetClientListStacking,
    NetCurrentDesktop,
    NetWorkarea,
    NetFrameExtents,
    NetWmDesktop,
    NetWmWindowType,
    NetWmWindowTypeDesktop,
    NetWmWindowTypeDock,
    NetWmState,
    NetWmStateHidden,
    NetWmStateFullscreen,
    NetWmStateMaximizedVert,
    NetWmStateMaximizedHorz,
    NetWmStateBelow,
    NetWmStateSticky,
    NetWmStateSkipTaskbar,
    NetWmStateSkipPager,
    NetWmPid,
    NetRestackWindow,
    AtomCount,
};

constexpr std::array<const char*, AtomCount> atom_names{
    "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING", "_NET_SUPPORTED", "_NET_CLIENT_LIST_STACKING",
    "_NET_CURRENT_DESKTOP", "_NET_WORKAREA", "_NET_FRAME_EXTENTS", "_NET_WM_DESKTOP", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_PID", "_NET_RESTACK_WINDOW",
};

// Upper bound on the age of a sampled reading, for changes that neither an event nor differs_from
// reveals, such as the screen's power state.
constexpr auto resample_after = std::chrono::seconds(5);

} // namespace

// The connection with what open learned about it. Its query methods install no trap themselves,
// apart from read and differs_from, so other callers set one up first.
struct XDesktop::Impl {
    Display* display = nullptr;
    Window root_window = 0;
    std::array<Atom, AtomCount> atoms{};
    Atom compositing_selection = 0;  // _NET_WM_CM_S<screen>
    bool randr_15 = false;
    int randr_event_base = 0;
    bool saver = false;
    bool dpms = false;

    // The display is null when open could not connect, and XCloseDisplay must not be given that.
    ~Impl() {
        if (display != nullptr) XCloseDisplay(display);
    }

    Atom atom(AtomName name) const { return atoms[name]; }

    // The items of a 32-bit property (Xlib hands them out as longs); empty when it is missing.
    std::vector<unsigned long> cardinals(Window w, Atom property, Atom type = AnyPropertyType,
                                         long max_items = 4096) const {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(display, w, property, 0, max_items, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            // On 64-bit systems each item takes eight bytes in memory though the property format
            // is 32, so stepping through the data as 32-bit integers would give wrong values.
            out.assign(items, items + count);
        }
        if (data != nullptr) XFree(data);
        return out;
    }

    std::optional<std::string> text(Window w, Atom property, Atom type) const {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<std::string> out;
        // The length is given in 32-bit units, so 1024 allows up to 4096 bytes of text; anything
        // beyond is dropped.
        if (XGetWindowProperty(display, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data != nullptr && format == 8) {
            out = std::string(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr) XFree(data);
        return out;
    }

    std::optional<Window> single_window(Window w, Atom property) const {
        const auto items = cardinals(w, property, XA_WINDOW, 1);
        if (items.empty()) return std::nullopt;
        return static_cast<Window>(items.front());
    }

    // Finds a live window manager by the EWMH handshake: the root names a check window, and that
    // window must name itself through the same property. On failure wm_name stays unset, which
    // callers take as no manager running; a manager without a readable name gives an empty string
    // instead.
    void read_wm(Snapshot& s) const {
        const auto check = single_window(root_window, atom(NetSupportingWmCheck));
        if (!check) return;
        // A stale check window (its manager gone) answers with nothing, or with an error the trap takes.
        const auto echo = single_window(*check, atom(NetSupportingWmCheck));
        if (!echo || *echo != *check) return;
        s.wm_name = text(*check, atom(NetWmName), atom(Utf8String)).value_or("");
        for (const auto a : cardinals(root_window, atom(NetSupported), XA_ATOM)) {
            if (a == atom(NetWmWindowTypeDesktop)) s.supports_desktop_type = true;
            if (a == atom(NetClientListStacking)) s.supports_stacking = true;
            if (a == atom(NetRestackWindow)) s.supports_restack = true;
        }
    }

    // An X server need not name a primary output (Xvfb and many single-screen setups name
    // none), while the desktop always has a main screen: the one at the origin, else the first.
    static void mark_a_primary(std::vector<MonitorRecord>& monitors) {
        if (monitors.empty() || std::any_of(monitors.begin(), monitors.end(), [](const auto& m) { return m.primary; })) return;
        const auto at_origin = std::find_if(monitors.begin(), monitors.end(), [](const auto& m) { return m.x == 0 && m.y == 0; });
        (at_origin != monitors.end() ? *at_origin : monitors.front()).primary = true;
    }

    std::vector<MonitorRecord> read_monitors() const {
        std::vector<MonitorRecord> out;
        if (randr_15) {
            int n = 0;
            // True asks for active monitors. The array belongs to Xlib and is released below, as
            // is each name fetched from its atom.
            XRRMonitorInfo* monitors = XRRGetMonitors(display, root_window, True, &n);
            for (int i = 0; monitors != nullptr && i < n; ++i) {
                const XRRMonitorInfo& m = monitors[i];
                char* name = XGetAtomName(display, m.name);
                out.push_back(MonitorRecord{name != nullptr ? name : "", m.x, m.y, m.width, m.height, m.primary != 0});
                if (name != nullptr) XFree(name);
            }
            if (monitors != nullptr) XRRFreeMonitors(monitors);
            mark_a_primary(out);
            return out;
        }
        // Without RandR 1.5 the whole root counts as one primary monitor, so this path yields
        // exactly one entry.
        const Rect r = root_rect();
        out.push_back(MonitorRecord{"default", r.x, r.y, r.width, r.height, true});
        return out;
    }

    Rect root_rect() const {
        const int screen = DefaultScreen(display);
        return Rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }

    // Reads one window with several round trips, during any of which it may be destroyed. The
    // result then has readable set to false but keeps its id, so the stacking list holds one entry
    // per listed window and differs_from can compare the two lists position by position.
    Client read_client(Window w) const {
        Client c;
        c.id = w;
        // The trap may already hold errors from windows read earlier, so this window is judged by
        // the increase alone.
        const int errors_before = trapped_errors;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, w, &attributes) == 0) {
            c.readable = false;
            return c;
        }
        // Property changes of the window (its states, its workspace) and its going away count
        // as a change of the desktop.
        XSelectInput(display, w, PropertyChangeMask | StructureNotifyMask);
        c.viewable = attributes.map_state == IsViewable;
        c.argb = attributes.depth == 32;
        int x = 0;
        int y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent, which is a frame once the window
        // manager has reparented the window. Translating the window's own origin gives root
        // coordinates in either case.
        XTranslateCoordinates(display, w, root_window, 0, 0, &x, &y, &child);
        c.geometry = Rect{x, y, attributes.width, attributes.height};
        // The extents are taken as a whole: a property with fewer than four values leaves the
        // default in place.
        if (const auto e = cardinals(w, atom(NetFrameExtents), XA_CARDINAL, 4); e.size() == 4) {
            c.extents = FrameExtents{static_cast<std::int32_t>(e[0]), static_cast<std::int32_t>(e[1]),
                                     static_cast<std::int32_t>(e[2]), static_cast<std::int32_t>(e[3])};
        }
        if (const auto d = cardinals(w, atom(NetWmDesktop), XA_CARDINAL, 1); !d.empty()) {
            // Narrowing keeps the 32 bits the property carries, whatever fills the upper half of
            // the long, so the all-workspaces value 0xFFFFFFFF comes out intact.
            c.workspace = static_cast<std::uint32_t>(d.front());
        }
        for (const auto t : cardinals(w, atom(NetWmWindowType), XA_ATOM)) {
            if (t == atom(NetWmWindowTypeDesktop)) c.desktop_type = true;
            if (t == atom(NetWmWindowTypeDock)) c.dock_type = true;
        }
        for (const auto st : cardinals(w, atom(NetWmState), XA_ATOM)) {
            if (st == atom(NetWmStateHidden)) c.hidden = true;
            if (st == atom(NetWmStateFullscreen)) c.fullscreen = true;
            if (st == atom(NetWmStateMaximizedVert)) c.maximized_vert = true;
            if (st == atom(NetWmStateMaximizedHorz)) c.maximized_horz = true;
        }
        XClassHint hint{};
        if (XGetClassHint(display, w, &hint) != 0) {
            if (hint.res_class != nullptr) c.wm_class = hint.res_class;
            // XGetClassHint allocates both strings, so res_name is freed too although it is not
            // used.
            if (hint.res_name != nullptr) XFree(hint.res_name);
            if (hint.res_class != nullptr) XFree(hint.res_class);
        }
        if (const auto p = cardinals(w, atom(NetWmPid), XA_CARDINAL, 1); !p.empty()) {
            c.pid = static_cast<std::uint32_t>(p.front());
        }
        // XSelectInput has no reply, so its error may still be under way. The sync brings it in
        // before the count is compared.
        XSync(display, False);
        if (trapped_errors != errors_before) c.readable = false;
        return c;
    }

    // Collects the visible windows that bypass the window manager, such as menus and tooltips,
    // which its client list does not contain. They are direct children of the root, so their
    // attribute position is already in root coordinates. One that vanishes during the loop is
    // skipped.
    std::vector<Rect> read_override_redirect() const {
        std::vector<Rect> out;
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(display, root_window, &root_return, &parent, &children, &n) == 0) return out;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, children[i], &a) == 0) continue;
            if (a.override_redirect && a.map_state == IsViewable) out.push_back(Rect{a.x, a.y, a.width, a.height});
        }
        if (children != nullptr) XFree(children);
        return out;
    }

    // Makes a whole reading under one trap. The parts are fetched one after another, so the
    // desktop can change between them; events from such a change stay queued and make the next
    // sample read again.
    Snapshot read(Window own) const {
        ErrorTrap trap(display);
        Snapshot s;
        s.root = root_rect();
        read_wm(s);
        s.monitors = read_monitors();
        if (const auto d = cardinals(root_window, atom(NetCurrentDesktop), XA_CARDINAL, 1); !d.empty()) {
            s.current_workspace = static_cast<std::uint32_t>(d.front());
        }
        const auto work = cardinals(root_window, atom(NetWorkarea), XA_CARDINAL);
        // The property holds x, y, width and height for each workspace in turn. An incomplete
        // group at the end is ignored: ten values give two rectangles, since the third would need
        // index 11.
        for (std::size_t i = 0; i + 3 < work.size(); i += 4) {
            s.workareas.push_back(Rect{static_cast<std::int32_t>(work[i]), static_cast<std::int32_t>(work[i + 1]),
                                       static_cast<std::int32_t>(work[i + 2]), static_cast<std::int32_t>(work[i + 3])});
        }
        // A window manager that died can leave its client list on the root, so the list is read
        // only after the handshake has succeeded.
        if (s.wm_name) {
            for (const auto w : cardinals(root_window, atom(NetClientListStacking), XA_WINDOW)) {
                s.stacking.push_back(read_client(static_cast<Window>(w)));
            }
        }
        s.override_redirect = read_override_redirect();
        s.compositing = compositing();
        if (saver) {
            if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
                if (XScreenSaverQueryInfo(display, root_window, info) != 0) s.saver_on = info->state == ScreenSaverOn;
                XFree(info);
            }
        }
        if (dpms) {
            CARD16 level = 0;
            BOOL enabled = False;
            // With power management disabled the screen counts as on whatever level is reported.
            if (DPMSInfo(display, &level, &enabled) != 0) s.dpms_on = !enabled || level == DPMSModeOn;
        }
        s.own = own;
        if (own != 0) {
            // Errors from the client windows above must not make our own window look gone, hence a
            // fresh starting count.
            const int errors_before = trapped_errors;
            XWindowAttributes a{};
            const bool read_ok = XGetWindowAttributes(display, own, &a) != 0;
            XSync(display, False);
            if (!read_ok || trapped_errors != errors_before) {
                s.own_state = OwnWindow::Gone;
            } else {
                // IsViewable also requires every ancestor to be mapped, so our window inside an
                // unmapped frame counts as Unmapped.
                s.own_state = a.map_state == IsViewable ? OwnWindow::Viewable : OwnWindow::Unmapped;
            }
        }
        return s;
    }

    // By convention a compositing manager owns this per-screen selection while it runs, so having
    // an owner means compositing is active.
    bool compositing() const { return XGetSelectionOwner(display, compositing_selection) != None; }

    // Compares a few properties with the last reading at much less cost than reading every window.
    // The window list is compared in order, so a pure restack counts as a change: ids 5, 7 against
    // 7, 5 differ at the first position. Geometry and window states are not checked here; they
    // rely on events or on the age limit.
    bool differs_from(const Snapshot& last) const {
        ErrorTrap trap(display);
        const auto ids = cardinals(root_window, atom(NetClientListStacking), XA_WINDOW);
        if (ids.size() != last.stacking.size()) return true;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] != last.stacking[i].id) return true;
        }
        const auto d = cardinals(root_window, atom(NetCurrentDesktop), XA_CARDINAL, 1);
        const std::optional<std::uint32_t> workspace =
            d.empty() ? std::nullopt : std::optional(static_cast<std::uint32_t>(d.front()));
        if (workspace != last.current_workspace) return true;
        if (read_monitors() != last.monitors) return true;
        // A compositing manager that starts or ends turns a 32-bit icon desktop see-through or opaque.
        if (compositing() != last.compositing) return true;
        if (saver) {
            bool on = false;
            if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
                if (XScreenSaverQueryInfo(display, root_window, info) != 0) on = info->state == ScreenSaverOn;
                XFree(info);
            }
            if (on != last.saver_on) return true;
        }
        return false;
    }

    // Takes every queued event without waiting; true when there was any.
    bool drain() const {
        bool any = false;
        // XPending sends buffered requests and reports what has arrived, so XNextEvent has an
        // event ready and does not block. The contents are dropped because any event leads to the
        // same full reading.
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            any = true;
        }
        return any;
    }
};

XDesktop::XDesktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
XDesktop::~XDesktop() = default;

// Connects, resolves the atoms, probes the extensions and subscribes to root events. Impl owns the
// display from the moment it is opened, so leaving early also closes it. A missing extension is no
// failure; the readings that need it are skipped or replaced by a fallback.
Result<std::unique_ptr<XDesktop>> XDesktop::open(const char* display_name) {
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(display_name);
    if (impl->display == nullptr) return fail(std::string(no_display_text));
    impl->root_window = DefaultRootWindow(impl->display);
    std::array<char*, AtomCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = const_cast<char*>(atom_names[i]);
    // Fetches all atoms in one request instead of one round trip each. False creates names the
    // server does not know yet, so no entry ends up as None.
    XInternAtoms(impl->display, names.data(), AtomCount, False, impl->atoms.data());
    // The selection name carries the screen number; screen 0 gives _NET_WM_CM_S0.
    const std::string cm = fmt::format("_NET_WM_CM_S{}", DefaultScreen(impl->display));
    impl->compositing_selection = XInternAtom(impl->display, cm.c_str(), False);
    int event_base = 0;
    int error_base = 0;
    if (XRRQueryExtension(impl->display, &event_base, &error_base) != 0) {
        int major = 0;
        int minor = 0;
        // Monitor objects arrived with RandR 1.5, so 1.4 uses the single-monitor fallback while
        // 1.5 and 2.0 do not.
        if (XRRQueryVersion(impl->display, &major, &minor) != 0) impl->randr_15 = major > 1 || (major == 1 && minor >= 5);
        impl->randr_event_base = event_base;
        XRRSelectInput(impl->display, impl->root_window,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
    if (XScreenSaverQueryExtension(impl->display, &event_base, &error_base) != 0) {
        impl->saver = true;
        XScreenSaverSelectInput(impl->display, impl->root_window, ScreenSaverNotifyMask);
    }
    impl->dpms = DPMSQueryExtension(impl->display, &event_base, &error_base) != 0 && DPMSCapable(impl->display) != 0;
    // Several clients may select these masks on the root at once. SubstructureRedirectMask is left
    // out because it belongs to one client, the window manager.
    XSelectInput(impl->display, impl->root_window, PropertyChangeMask | SubstructureNotifyMask);
    XFlush(impl->display);
    return std::unique_ptr<XDesktop>(new XDesktop(std::move(impl)));
}

// Bypasses the kept sample and does not replace it, so the result belongs to the caller alone.
Snapshot XDesktop::read(WindowId own) {
    // The events taken here told of changes the kept sample has not seen: the next sample reads.
    if (impl_->drain()) have_last_ = false;
    ++reads_;
    return impl_->read(own);
}

// Gives a reference to the kept reading, which the next call may overwrite; copy it to keep it
// longer. The caller supplies the time: a reading made at 10 s still serves at 14.9 s and is
// replaced at 15 s. A different own window forces a reading because own_state describes one
// particular window.
const Snapshot& XDesktop::sample(WindowId own, Clock::time_point now) {
    bool changed = impl_->drain();
    // Monitors set or deleted send no event the root can select, and events are not always
    // seen (a window manager that restacks without a property change): a few single queries
    // find what matters most, the list of windows, the workspace, the monitors and the saver.
    if (!changed && have_last_) changed = impl_->differs_from(last_);
    if (!have_last_ || changed || own != last_own_ || now - last_at_ >= resample_after) {
        ++reads_;
        last_ = impl_->read(own);
        have_last_ = true;
        last_own_ = own;
        last_at_ = now;
    }
    return last_;
}

std::vector<MonitorRecord> XDesktop::monitors() {
    ErrorTrap trap(impl_->display);
    return impl_->read_monitors();
}

// Passes 0 since our own window's state is not needed. It goes through read, so drained events
// still mark the kept sample as outdated.
std::vector<DesktopWindow> XDesktop::desktop_windows() {
    const Snapshot s = read(0);
    std::vector<DesktopWindow> out;
    for (const auto& c : s.stacking) {
        if (c.readable && c.desktop_type) out.push_back(DesktopWindow{c.id, c.pid, c.wm_class, c.frame()});
    }
    return out;
}

// Takes candidates from two sources because a desktop drawn without a window manager appears in no
// client list. Each candidate is then read and kept when it is readable, of desktop type and has a
// pid; this also drops window manager frames found among the root's children.
std::vector<DesktopWindow> XDesktop::owned_desktop_windows() {
    Display* d = impl_->display;
    ErrorTrap trap(d);
    std::vector<Window> candidates;
    Snapshot s;
    impl_->read_wm(s);
    if (s.wm_name) {
        for (const auto w : impl_->cardinals(impl_->root_window, impl_->atom(NetClientListStacking), XA_WINDOW)) {
            candidates.push_back(static_cast<Window>(w));
        }
    }
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, impl_->root_window, &root_return, &parent, &children, &n) != 0) {
        for (unsigned int i = 0; i < n; ++i) {
            // A client that is not reparented is both in the client list and a child of the root;
            // the search keeps its first entry.
            if (std::find(candidates.begin(), candidates.end(), children[i]) == candidates.end()) {
                candidates.push_back(children[i]);
            }
        }
        if (children != nullptr) XFree(children);
    }
    std::vector<DesktopWindow> out;
    for (const auto w : candidates) {
        const auto c = impl_->read_client(w);
        if (c.readable && c.desktop_type && c.pid) out.push_back(DesktopWindow{c.id, c.pid, c.wm_class, c.frame()});
    }
    return out;
}

Rect XDesktop::root() { return impl_->root_rect(); }

// Must run before the window is mapped: the window manager takes over _NET_WM_STATE at that point,
// and later changes have to be requested by message. The writes replace whatever the two
// properties held.
Result<void> XDesktop::set_wallpaper_properties(WindowId own) {
    Display* d = impl_->display;
    ErrorTrap trap(d);
    const std::array<Atom, 4> states{impl_->atom(NetWmStateBelow), impl_->atom(NetWmStateSticky),
                                     impl_->atom(NetWmStateSkipTaskbar), impl_->atom(NetWmStateSkipPager)};
    // Format 32 data must be handed to Xlib as an array of longs. Atom has that width, and the
    // workspace value below is an unsigned long for the same reason.
    XChangeProperty(d, own, impl_->atom(NetWmState), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    const unsigned long every_workspace = all_workspaces;
    XChangeProperty(d, own, impl_->atom(NetWmDesktop), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&every_workspace), 1);
    // Hints already on the window are kept and only the input field changes; a window without any
    // gets a zeroed set. The InputHint flag is what makes the server's clients look at that field.
    XWMHints* hints = XGetWMHints(d, own);
    XWMHints fresh{};
    XWMHints* h = hints != nullptr ? hints : &fresh;
    h->flags |= InputHint;
    h->input = False;
    XSetWMHints(d, own, h);
    if (hints != nullptr) XFree(hints);
    // An empty input shape: the pointer passes through to whatever lies below.
    XShapeCombineRectangles(d, own, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    // None of these property writes has a reply, so the sync is needed before the error count says
    // anything.
    XSync(d, False);
    if (trap.errors() != 0) return fail(fmt::format("壁纸窗口 0x{:x} 不存在", own));
    return {};
}

// Polls about every 20 ms until the window stands at its place. The place is worked out anew from
// each reading, so an icon desktop that appears or restarts meanwhile moves the target and earns a
// new request. The deadline is tested after the reading, so even a zero limit gets one reading
// and, if misplaced, one request.
Result<WallpaperPlace> XDesktop::settle(WindowId own, const Rect& rect, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    // One request per place: the window manager is given the time to carry it out.
    std::optional<WallpaperPlace> asked;
    Snapshot s;
    WallpaperPlace place;
    for (;;) {
        s = read(own);
        place = wallpaper_place(s, rect);
        const Standing at = standing(s, place);
        if (at == Standing::There) return place;
        // An empty asked differs from any place, so the first misplaced reading sends a request.
        // Standings other than There and Misplaced just wait for the next reading.
        if (at == Standing::Misplaced && asked != place) {
            restack(own, s, place);
            asked = place;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fail(fmt::format("窗口管理器 {} 没有把壁纸窗口放到{}{}", s.wm_name.value_or("?"),
                            place.icons == IconLayer::NoIcons ? "" : " ", place_text(place)));
}

void XDesktop::restack(WindowId own, const Snapshot& s, const WallpaperPlace& place) {
    Display* d = impl_->display;
    ErrorTrap trap(d);
    if (place.icons == IconLayer::NoIcons) {
        XLowerWindow(d, own);
        return;
    }
    // A see-through icon desktop has to stay on top so its icons show over the wallpaper; any
    // other kind goes beneath it. The direction is relative to place.sibling.
    const int detail = place.icons == IconLayer::Transparent ? Below : Above;
    if (s.supports_restack) {
        // Source 2: the request stands for the user's own arrangement of the desktop, which
        // window managers carry out where they might refuse an application's.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = own;
        e.xclient.message_type = impl_->atom(NetRestackWindow);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = static_cast<long>(place.sibling);
        e.xclient.data.l[2] = detail;
        // Sent to the root with these two masks, the message reaches the window manager, which
        // holds the redirect there.
        XSendEvent(d, impl_->root_window, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XWindowChanges changes{};
        changes.sibling = place.sibling;
        changes.stack_mode = detail;
        // A plain configure request fails when the sibling is not under the same parent, as
        // happens after reparenting. This call then sends the window manager a synthetic request
        // instead.
        XReconfigureWMWindow(d, own, DefaultScreen(d), CWSibling | CWStackMode, &changes);
    }
}

void XDesktop::move_resize(WindowId own, const Rect& rect) {
    ErrorTrap trap(impl_->display);
    // X rejects a zero size, and a negative one would turn into a huge unsigned value, so both
    // sides are at least 1: a 0 by 1080 rectangle becomes 1 by 1080. Errors are swallowed by the
    // trap and the caller is not told.
    XMoveResizeWindow(impl_->display, own, rect.x, rect.y, static_cast<unsigned>(std::max(rect.width, 1)),
                      static_cast<unsigned>(std::max(rect.height, 1)));
}

// Opens a connection for this one call and closes it on return; the list is returned by value and
// outlives it.
std::vector<MonitorRecord> list_monitors() {
    auto desktop = XDesktop::open();
    if (!desktop) return {};
    return (*desktop)->monitors();
}

std::vector<DesktopWindow> desktop_windows() {
    auto desktop = XDesktop::open();
    if (!desktop) return {};
    return (*desktop)->desktop_windows();
}

// Passes the connection error on, so the caller can tell a missing display from a desktop without
// such windows.
Result<std::vector<DesktopWindow>> owned_desktop_windows() {
    auto desktop = XDesktop::open();
    if (!desktop) return std::unexpected(std::move(desktop.error()));
    return (*desktop)->owned_desktop_windows();
}

} // namespace lumo::desktop
