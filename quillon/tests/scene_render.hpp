#pragma once
// One closed draw batch through the GPU renderer off screen, read back as RGBA8: what the
// golden tests compare.

#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/render/surface_renderer.hpp"

#include <optional>
#include <vector>

namespace quillon::testing {

inline std::optional<std::vector<std::uint8_t>> render_batch(const TextureAtlas& atlas, const DrawBatch& batch,
                                                             std::uint32_t width, std::uint32_t height) {
    auto surface = lumo::gpu::OffscreenSurface::create();
    if (!surface) return std::nullopt;
    lumo::gpu::OffscreenSurface* offscreen = surface->get();
    auto renderer = SurfaceRenderer::create(width, height, atlas, std::move(*surface));
    if (!renderer) return std::nullopt;
    (*renderer)->resize(width, height);
    if (!(*renderer)->present(batch, {0, 0, 0, 1})) return std::nullopt;
    offscreen->finish();
    auto pixels = offscreen->read_pixels();
    if (!pixels) return std::nullopt;
    return std::move(*pixels);
}

} // namespace quillon::testing
