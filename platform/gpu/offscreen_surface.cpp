/*
 * Renders frames into a texture through a surfaceless EGL context, so the result can be read back
 * without a window. The device has to exist before configure() can make the frame texture, and
 * acquire() then points the device's surface target at it. Each configure() replaces that texture,
 * so its earlier pixels are gone.
 */
#include "platform/gpu/offscreen_surface.hpp"

#include <GLES3/gl32.h>

namespace lumo::gpu {

Result<std::unique_ptr<OffscreenSurface>> OffscreenSurface::create() {
    auto context = EglContext::surfaceless();
    if (!context) return std::unexpected(context.error());
    return std::unique_ptr<OffscreenSurface>(new OffscreenSurface(std::move(*context)));
}

Result<std::unique_ptr<OffscreenSurface>> OffscreenSurface::open() {
    auto surface = create();
    if (!surface) return surface;
    if (auto device = (*surface)->request_device(); !device) return std::unexpected(device.error());
    return surface;
}

OffscreenSurface::OffscreenSurface(std::unique_ptr<EglContext> context) : context_(std::move(context)) {}

// The device goes first, while its context still exists and is current; without a device there are
// no GL objects to release.
OffscreenSurface::~OffscreenSurface() {
    if (!device_) return;
    // GL objects are released through the context that made them.
    (void)context_->make_current();
    device_.reset();
}

Result<void> OffscreenSurface::request_device() {
    if (device_) return {};
    if (auto current = context_->make_current(); !current) return current;
    auto device = GlesDevice::create();
    if (!device) return std::unexpected(device.error());
    device_ = std::move(*device);
    return {};
}

void OffscreenSurface::configure(std::uint32_t width, std::uint32_t height) {
    if (!device_) return;
    if (frame_) device_->destroy(frame_);
    frame_ = {};
    width_ = width;
    height_ = height;
    auto frame = device_->create_texture({"surface", width, height, TextureFormat::Rgba8, 1});
    // frame_ stays empty here, so acquire() answers Failed until a later configure() succeeds,
    // although width() and height() already give the new size.
    if (!frame) return device_->report("configure surface: " + frame.error().message());
    frame_ = *frame;
}

Acquire OffscreenSurface::acquire() {
    if (!device_ || !frame_) return Acquire::Failed;
    if (!context_->make_current()) return Acquire::Lost;
    device_->set_surface_frame(frame_, width_, height_);
    return Acquire::Ok;
}

// Submits the queued GL commands without waiting for them; finish() is the call that waits.
void OffscreenSurface::present() { glFlush(); }

void OffscreenSurface::finish() {
    if (device_) glFinish();
}

Result<std::vector<std::uint8_t>> OffscreenSurface::read_pixels() {
    if (!device_ || !frame_) return fail("the surface is not configured");
    return device_->read_pixels(frame_);
}

} // namespace lumo::gpu
