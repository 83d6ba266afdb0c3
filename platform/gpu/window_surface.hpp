#pragma once
// A surface on a window through EGL: an X11 window, or a Wayland surface's EGL window. The
// window's own framebuffer stores its bottom row first, so the frame copied onto it is flipped
// there (bottom_up). On X11 the swap waits for the display's refresh; on Wayland it never waits:
// the window layer paces the frames by the compositor's frame callbacks, so that a surface the
// compositor does not show blocks nothing.

#include "platform/gpu/egl_context.hpp"
#include "platform/gpu/gles_device.hpp"
#include "platform/gpu/native_window.hpp"
#include "platform/gpu/surface.hpp"

#include <memory>

namespace lumo::gpu {

class WindowSurface final : public Surface {
public:
    // The surface alone; request_device() makes the device.
    static Result<std::unique_ptr<WindowSurface>> create(NativeWindow window);
    ~WindowSurface() override;

    Result<void> request_device() override;
    Device& device() override { return *device_; }
    std::string_view backend() const override { return "Gles"; }
    // Makes the EGL surface again when it was lost.
    void configure(std::uint32_t width, std::uint32_t height) override;
    Acquire acquire() override;
    void present() override;
    bool bottom_up() const override { return true; }

private:
    WindowSurface(std::unique_ptr<EglContext> context, NativeWindow window, void* surface);
    bool make_current();
    void drop_surface();

    std::unique_ptr<EglContext> context_;
    NativeWindow window_;
    void* surface_ = nullptr;  // EGLSurface; none once lost
    std::unique_ptr<GlesDevice> device_;
};

} // namespace lumo::gpu
