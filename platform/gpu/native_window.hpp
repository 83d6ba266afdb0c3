#pragma once
// The raw handles of an X11 window that a window surface is made from.

namespace lumo::gpu {

struct NativeWindow {
    void* x11_display = nullptr;     // the Xlib Display*
    unsigned long x11_window = 0;    // the XID of the window
};

} // namespace lumo::gpu
