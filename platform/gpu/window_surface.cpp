#include "platform/gpu/window_surface.hpp"

#include "platform/gpu/egl_handles.hpp"

#include <EGL/egl.h>
#include <fmt/format.h>

namespace lumo::gpu {

namespace {

Result<EGLSurface> create_window_surface(const EglContext::Handles& egl, const NativeWindow& window) {
    // The X11 platform takes a pointer to the window's XID, the Wayland one the wl_egl_window.
    unsigned long xid = window.x11_window;
    void* native = window.wayland() ? window.wl_egl_window : static_cast<void*>(&xid);
    EGLSurface surface = eglCreatePlatformWindowSurface(egl.display, egl.config, native, nullptr);
    if (surface == EGL_NO_SURFACE) return fail("eglCreatePlatformWindowSurface: " + egl_error_text(eglGetError()));
    return surface;
}

} // namespace

Result<std::unique_ptr<WindowSurface>> WindowSurface::create(NativeWindow window) {
    if (!window.wayland() && (window.x11_display == nullptr || window.x11_window == 0)) return fail("no X11 window");
    auto context = window.wayland() ? EglContext::for_wayland(window.wl_display) : EglContext::for_x11(window.x11_display);
    if (!context) return std::unexpected(context.error());
    auto surface = create_window_surface((*context)->handles(), window);
    if (!surface) return std::unexpected(surface.error());
    std::unique_ptr<WindowSurface> result(new WindowSurface(std::move(*context), window, *surface));
    if (!result->make_current()) return fail("eglMakeCurrent: " + egl_error_text(eglGetError()));
    return result;
}

Result<void> WindowSurface::request_device() {
    if (device_) return {};
    if (!make_current()) return fail("eglMakeCurrent: " + egl_error_text(eglGetError()));
    auto device = GlesDevice::create();
    if (!device) return std::unexpected(device.error());
    device_ = std::move(*device);
    return {};
}

WindowSurface::WindowSurface(std::unique_ptr<EglContext> context, NativeWindow window, void* surface)
    : context_(std::move(context)), window_(window), surface_(surface) {}

WindowSurface::~WindowSurface() {
    if (device_) {
        if (!make_current()) (void)context_->make_current();
        device_.reset();
    }
    drop_surface();
}

bool WindowSurface::make_current() {
    if (surface_ == nullptr) return false;
    const auto& egl = context_->handles();
    return eglMakeCurrent(egl.display, surface_, surface_, egl.context) == EGL_TRUE;
}

void WindowSurface::drop_surface() {
    if (surface_ == nullptr) return;
    const auto& egl = context_->handles();
    if (eglGetCurrentSurface(EGL_DRAW) == surface_)
        eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(egl.display, surface_);
    surface_ = nullptr;
}

void WindowSurface::configure(std::uint32_t width, std::uint32_t height) {
    if (!device_) return;
    if (surface_ == nullptr) {
        auto surface = create_window_surface(context_->handles(), window_);
        if (!surface) return device_->report("configure surface: " + surface.error().message());
        surface_ = *surface;
    }
    if (!make_current()) {
        device_->report("configure surface: eglMakeCurrent: " + egl_error_text(eglGetError()));
        return drop_surface();
    }
    // X11: vertical sync, one frame per refresh, as first-in-first-out presentation does. Wayland:
    // the frame callbacks pace, and a swap that waited for one would wait for good on a hidden
    // output.
    eglSwapInterval(context_->handles().display, window_.wayland() ? 0 : 1);
    device_->set_surface_frame({}, width, height);
}

Acquire WindowSurface::acquire() {
    if (!device_) return Acquire::Failed;
    if (surface_ == nullptr) return Acquire::Lost;
    if (make_current()) return Acquire::Ok;
    const EGLint code = eglGetError();
    if (code == EGL_BAD_SURFACE || code == EGL_BAD_NATIVE_WINDOW || code == EGL_BAD_CURRENT_SURFACE) {
        drop_surface();
        return Acquire::Lost;
    }
    device_->report("acquire frame: " + egl_error_text(code));
    return Acquire::Failed;
}

void WindowSurface::present() {
    if (!device_ || surface_ == nullptr) return;
    const auto& egl = context_->handles();
    if (window_.before_present) window_.before_present();
    if (eglSwapBuffers(egl.display, surface_) == EGL_TRUE) return;
    const EGLint code = eglGetError();
    device_->report("present: " + egl_error_text(code));
    // The next acquire sees the loss and the presenter configures the surface again.
    if (code == EGL_BAD_SURFACE || code == EGL_BAD_NATIVE_WINDOW) drop_surface();
}

} // namespace lumo::gpu
