/*
 * Turns a window's native handles into a whole number of hertz. Wayland handles already carry the
 * rate in millihertz and need only rounding; X11 handles lead from the window to its rectangle on
 * the root, from there to a CRTC, and from the CRTC to the timings of its mode. The XRandR replies
 * are held by unique_ptrs with freers of their own, so the early returns release them too.
 */
#include "platform/window/refresh_rate.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <memory>

namespace lumo::window {
namespace {

struct ResourcesFreer {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct CrtcFreer {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};

// The right and bottom edges are exclusive: with CRTCs 1920 wide at x 0 and 1920, x = 1920 lies in
// the second alone.
bool contains(const XRRCrtcInfo& c, long x, long y) {
    return x >= c.x && y >= c.y && x < c.x + static_cast<long>(c.width) && y < c.y + static_cast<long>(c.height);
}

bool overlaps(const XRRCrtcInfo& c, long x, long y, long w, long h) {
    return x < c.x + static_cast<long>(c.width) && c.x < x + w && y < c.y + static_cast<long>(c.height) && c.y < y + h;
}

} // namespace

std::optional<std::uint32_t> refresh_rate_hz(const gpu::NativeWindow& native) {
    if (native.wayland()) {
        if (native.refresh_mhz == 0) return std::nullopt;
        // Adding 500 rounds to the nearest: 59940 becomes 60440 / 1000 = 60.
        return static_cast<std::uint32_t>((native.refresh_mhz + 500) / 1000);
    }
    auto* display = static_cast<Display*>(native.x11_display);
    if (display == nullptr || native.x11_window == 0) return std::nullopt;
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base)) return std::nullopt;

    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, native.x11_window, &attributes) == 0) return std::nullopt;
    int root_x = 0, root_y = 0;
    ::Window child = 0;
    // A window's own x and y are relative to its parent, which may be a window manager's frame;
    // CRTCs are placed in root coordinates.
    if (!XTranslateCoordinates(display, native.x11_window, attributes.root, 0, 0, &root_x, &root_y, &child)) {
        return std::nullopt;
    }
    const long w = std::max(attributes.width, 1), h = std::max(attributes.height, 1);
    const long centre_x = root_x + w / 2, centre_y = root_y + h / 2;

    std::unique_ptr<XRRScreenResources, ResourcesFreer> resources(XRRGetScreenResourcesCurrent(display, attributes.root));
    if (!resources) return std::nullopt;
    std::unique_ptr<XRRCrtcInfo, CrtcFreer> chosen;
    for (int i = 0; i < resources->ncrtc; ++i) {
        std::unique_ptr<XRRCrtcInfo, CrtcFreer> crtc(XRRGetCrtcInfo(display, resources.get(), resources->crtcs[i]));
        if (!crtc || crtc->mode == None) continue;
        if (contains(*crtc, centre_x, centre_y)) {
            chosen = std::move(crtc);
            break;
        }
        // The first overlap is only a fallback: the loop goes on, since a later CRTC may hold the
        // centre.
        if (!chosen && overlaps(*crtc, root_x, root_y, w, h)) chosen = std::move(crtc);
    }
    if (!chosen) return std::nullopt;
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo& mode = resources->modes[i];
        if (mode.id != chosen->mode) continue;
        const double frame = static_cast<double>(mode.hTotal) * static_cast<double>(mode.vTotal);
        if (frame <= 0 || mode.dotClock == 0) return 0u;
        // 148500000 / (2200 × 1125) = 60.
        return static_cast<std::uint32_t>(std::lround(static_cast<double>(mode.dotClock) / frame));
    }
    return std::nullopt;
}

} // namespace lumo::window
