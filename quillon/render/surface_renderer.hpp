#pragma once
// Connects the off-screen renderer to a surface: owns the surface and the renderer drawing for
// it, and copies each finished frame onto the surface, letterboxed to its aspect ratio.

#include "platform/gpu/native_window.hpp"
#include "platform/gpu/surface.hpp"
#include "quillon/render/renderer.hpp"

#include <array>
#include <memory>

namespace quillon {

class SurfaceRenderer {
public:
    // On an X11 window. Errors: "create surface: …" and "没有支持该窗口的 GPU 适配器(…)".
    static lumo::Result<std::unique_ptr<SurfaceRenderer>> create(std::uint32_t target_width,
                                                                 std::uint32_t target_height, AtlasImage atlas,
                                                                 lumo::gpu::NativeWindow window);
    // On a surface made by the caller (off-screen, or a test's).
    static lumo::Result<std::unique_ptr<SurfaceRenderer>> create(std::uint32_t target_width,
                                                                 std::uint32_t target_height, AtlasImage atlas,
                                                                 std::unique_ptr<lumo::gpu::Surface> surface);
    ~SurfaceRenderer();

    // The window's client size; a size with a 0 shows nothing until a non-zero one arrives.
    void resize(std::uint32_t width, std::uint32_t height);
    // Draws the batch and shows it; false when no frame was shown (unconfigured, or the surface
    // could not give a frame: the next call tries again).
    bool present(const DrawBatch& batch, std::array<double, 4> clear);

    Renderer& renderer() { return *renderer_; }
    lumo::gpu::Surface& surface() { return *surface_; }
    std::uint32_t configured_width() const { return width_; }
    std::uint32_t configured_height() const { return height_; }

private:
    SurfaceRenderer() = default;

    std::unique_ptr<lumo::gpu::Surface> surface_;
    std::unique_ptr<Renderer> renderer_;
    lumo::gpu::Program blit_;
    float src_aspect_ = 1;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

} // namespace quillon
