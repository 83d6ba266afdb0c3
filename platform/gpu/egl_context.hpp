#pragma once
// An EGL display with one OpenGL ES 3.2 context: either on Mesa's surfaceless platform (no
// display server; drawing goes into framebuffer objects) or on an X11 or Wayland display, for
// windows.

#include "platform/sys/error.hpp"

#include <memory>
#include <string>

namespace lumo::gpu {

class EglContext {
public:
    // EGL handles are kept opaque here so that users of this header need no EGL headers.
    struct Handles;

    static Result<std::unique_ptr<EglContext>> surfaceless();
    // `x11_display` is an Xlib Display*; the context's config can draw into its windows. The
    // context is made current with a window surface by its user.
    static Result<std::unique_ptr<EglContext>> for_x11(void* x11_display);
    // The same on a Wayland connection (`wl_display` a wl_display*), for its surfaces' EGL windows.
    static Result<std::unique_ptr<EglContext>> for_wayland(void* wl_display);

    // From the next display opened on, one off-screen context stays open until the program ends,
    // so the driver is never unloaded. For leak checkers, which report at exit: by then Mesa would
    // have unloaded its driver with the last display, and a report could not name it. Programs
    // that never draw then never load the driver at all.
    static void keep_driver_loaded();

    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Makes the context current on this thread without a surface.
    Result<void> make_current();
    const Handles& handles() const { return *handles_; }

    explicit EglContext(std::unique_ptr<Handles> handles);

private:
    std::unique_ptr<Handles> handles_;
};

// The text of an EGL error code.
std::string egl_error_text(int code);

} // namespace lumo::gpu
