#pragma once
// The raw handles of a window that a window surface is made from: an X11 window, or a Wayland
// surface's EGL window.

#include <cstdint>
#include <functional>

namespace lumo::gpu {

struct NativeWindow {
    void* x11_display = nullptr;     // the Xlib Display*
    unsigned long x11_window = 0;    // the XID of the window
    void* wl_display = nullptr;      // the wl_display*, for a Wayland surface
    void* wl_egl_window = nullptr;   // its wl_egl_window*, sized by the window layer
    std::uint32_t refresh_mhz = 0;   // Wayland: the output's refresh rate; 0 when unknown
    // Wayland: called just before each frame is handed to the compositor, so that the window can
    // ask for the frame callback that paces the next one within the same commit.
    std::function<void()> before_present{};

    bool wayland() const { return wl_display != nullptr && wl_egl_window != nullptr; }
};

} // namespace lumo::gpu
