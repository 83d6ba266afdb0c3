#include "platform/gpu/offscreen_surface.hpp"

#include <GLES3/gl32.h>

namespace lumo::gpu {

Result<std::unique_ptr<OffscreenSurface>> OffscreenSurface::open() {
    auto context = EglContext::surfaceless();
    if (!context) return std::unexpected(context.error());
    auto device = GlesDevice::create();
    if (!device) return std::unexpected(device.error());
    return std::unique_ptr<OffscreenSurface>(new OffscreenSurface(std::move(*context), std::move(*device)));
}

OffscreenSurface::OffscreenSurface(std::unique_ptr<EglContext> context, std::unique_ptr<GlesDevice> device)
    : context_(std::move(context)), device_(std::move(device)) {}

OffscreenSurface::~OffscreenSurface() {
    // GL objects are released through the context that made them.
    (void)context_->make_current();
    device_.reset();
}

void OffscreenSurface::configure(std::uint32_t width, std::uint32_t height) {
    if (frame_) device_->destroy(frame_);
    frame_ = {};
    width_ = width;
    height_ = height;
    auto frame = device_->create_texture({"surface", width, height, TextureFormat::Rgba8, 1});
    if (!frame) return device_->report("configure surface: " + frame.error().message());
    frame_ = *frame;
}

Acquire OffscreenSurface::acquire() {
    if (!frame_) return Acquire::Failed;
    if (!context_->make_current()) return Acquire::Lost;
    device_->set_surface_frame(frame_, width_, height_);
    return Acquire::Ok;
}

void OffscreenSurface::present() { glFlush(); }

Result<std::vector<std::uint8_t>> OffscreenSurface::read_pixels() {
    if (!frame_) return fail("the surface is not configured");
    return device_->read_pixels(frame_);
}

} // namespace lumo::gpu
