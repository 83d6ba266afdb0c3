/*
 * Sets up a surface, its device, a renderer and a blit program, in that order because each needs
 * the one before. A frame is first drawn into the renderer's own target and then copied onto the
 * surface. The stored width and height double as the state of the surface: while either is 0
 * nothing is presented, so a resize to a real size has to come before the first present. A surface
 * that reports itself outdated or lost is configured again and the frame is given up.
 */
#include "quillon/render/surface_renderer.hpp"

#include "platform/gpu/window_surface.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace quillon {

using lumo::Result;
namespace gpu = lumo::gpu;

Result<std::unique_ptr<SurfaceRenderer>> SurfaceRenderer::create(std::uint32_t target_width,
                                                                 std::uint32_t target_height, AtlasImage atlas,
                                                                 gpu::NativeWindow window) {
    auto surface = gpu::WindowSurface::create(window);
    if (!surface) return lumo::fail("create surface: " + surface.error().message());
    // Ownership of the surface passes to the other overload, which does the rest of the setup.
    return create(target_width, target_height, atlas, std::move(*surface));
}

Result<std::unique_ptr<SurfaceRenderer>> SurfaceRenderer::create(std::uint32_t target_width,
                                                                 std::uint32_t target_height, AtlasImage atlas,
                                                                 std::unique_ptr<gpu::Surface> surface) {
    if (!surface) return lumo::fail("create surface: no surface");
    // This has to succeed before device() is used below.
    if (auto device = surface->request_device(); !device)
        return lumo::fail("没有支持该窗口的 GPU 适配器(" + device.error().message() + ")");

    // The constructor is private, which rules out make_unique. From here on an early return
    // destroys the partly built object, and its destructor releases the renderer ahead of the
    // surface.
    std::unique_ptr<SurfaceRenderer> result(new SurfaceRenderer());
    result->surface_ = std::move(surface);
    gpu::Device& device = result->surface_->device();
    auto renderer = Renderer::create(device, target_width, target_height, atlas);
    if (!renderer) return std::unexpected(renderer.error());
    result->renderer_ = std::move(*renderer);
    std::fprintf(stderr, "%s surface: backend=%s adapter='%s'\n", std::string(kGpuLayerName).c_str(),
                 std::string(result->surface_->backend()).c_str(), device.adapter_name().c_str());

    // The target keeps its size, so this ratio is computed once; resize reuses it for each new
    // surface size. The target height must not be 0.
    result->src_aspect_ = static_cast<float>(target_width) / static_cast<float>(target_height);
    auto blit = create_blit_program(device);
    if (!blit) return std::unexpected(blit.error().context("request device"));
    result->blit_ = *blit;
    const float bottom_up[1] = {result->surface_->bottom_up() ? 1.0f : 0.0f};
    if (auto set = device.set_uniform(result->blit_, "bottom_up", bottom_up); !set) return std::unexpected(set.error());
    return result;
}

SurfaceRenderer::~SurfaceRenderer() {
    // The renderer's objects belong to the surface's device: released first.
    renderer_.reset();
}

void SurfaceRenderer::resize(std::uint32_t width, std::uint32_t height) {
    // A repeated size costs nothing, which is also why present has to zero the stored size to
    // force a new configuration.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    // The zero size is already stored at this point, so present stops drawing, and going back to
    // the former size counts as a change and configures the surface again.
    if (width == 0 || height == 0) return;
    surface_->configure(width, height);
    // Source aspect first, then the surface's, the two ratios the letterboxing compares. A failure
    // has no return path here and goes to the error handler.
    const float params[2] = {src_aspect_, static_cast<float>(width) / static_cast<float>(height)};
    if (auto set = surface_->device().set_uniform(blit_, "params", params); !set)
        on_uncaught_error(set.error().message());
}

bool SurfaceRenderer::present(const DrawBatch& batch, std::array<double, 4> clear) {
    if (width_ == 0 || height_ == 0) return false;
    // Drawn before a surface frame is acquired, so the renderer's target holds the new image even
    // if the call then returns false.
    renderer_->render(batch, clear);

    const gpu::Acquire acquired = surface_->acquire();
    if (acquired != gpu::Acquire::Ok) {
        if (acquired == gpu::Acquire::Outdated || acquired == gpu::Acquire::Lost) {
            const std::uint32_t w = width_, h = height_;
            // Clearing the size gets past the early return in resize, so the surface is configured
            // again at the size it had. Other failures leave the configuration alone and just skip
            // this frame.
            width_ = 0;
            height_ = 0;
            resize(w, h);
        }
        return false;
    }
    gpu::Device& device = surface_->device();
    // The bars around the letterboxed image take the clear colour, opaque.
    device.begin_pass({"blit pass", gpu::Target::surface(),
                       gpu::Rgba{static_cast<float>(clear[0]), static_cast<float>(clear[1]),
                                 static_cast<float>(clear[2]), 1.0f},
                       std::nullopt});
    // Draws the six vertices described by shade::blit_vertex. The copy replaces what is there
    // without blending, and linear filtering covers the case where target and surface differ in
    // size.
    device.draw({blit_, gpu::Blend::Replace, {}, {}, gpu::TextureBinding{renderer_->target(), gpu::Filter::Linear}, 0, 6});
    device.end_pass();
    surface_->present();
    return true;
}

} // namespace quillon
