#pragma once
// A surface without a display server: frames go into an RGBA8 texture of the configured size,
// which can be read back. Made on Mesa's surfaceless EGL platform.

#include "platform/gpu/egl_context.hpp"
#include "platform/gpu/gles_device.hpp"
#include "platform/gpu/surface.hpp"

#include <memory>

namespace lumo::gpu {

class OffscreenSurface final : public Surface {
public:
    // The surface with its device.
    static Result<std::unique_ptr<OffscreenSurface>> open();
    // The surface alone; request_device() makes the device.
    static Result<std::unique_ptr<OffscreenSurface>> create();
    ~OffscreenSurface() override;

    Result<void> request_device() override;
    Device& device() override { return *device_; }
    std::string_view backend() const override { return "Gles"; }
    void configure(std::uint32_t width, std::uint32_t height) override;
    Acquire acquire() override;
    void present() override;
    bool bottom_up() const override { return false; }

    // Waits until the GPU has finished all work so far.
    void finish();
    // The last presented frame, top row first.
    Result<std::vector<std::uint8_t>> read_pixels();
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    explicit OffscreenSurface(std::unique_ptr<EglContext> context);

    std::unique_ptr<EglContext> context_;
    std::unique_ptr<GlesDevice> device_;
    Texture frame_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

} // namespace lumo::gpu
