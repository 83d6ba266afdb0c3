#pragma once
// One closed draw batch through the GPU renderer off screen, read back as RGBA8: what the
// golden tests compare; the frames leading up to it, as the renderer draws them; and the size
// and atlas of those frames.

#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/render/surface_renderer.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/skin/skin.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillon::testing {

// The golden frames are 1280 × 720 with one sample per pixel, as the controller runs the renderer.
inline constexpr std::uint32_t frame_w = 1280, frame_h = 720;

// The atlas of a golden frame: the built-in skin, and the background image if there is one.
inline lumo::Result<TextureAtlas> frame_atlas(std::optional<RgbaImage> background) {
    NoSkinTextures no_skin;
    return build_atlas(std::move(background), true, static_cast<float>(frame_w) / frame_h, std::nullopt, no_skin,
                       8192, std::nullopt);
}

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

// Draws the scene at `at` after 3 s of frames at `frame_ms` before it, so that animations stand
// where a running renderer has them; `batch` ends with the last frame. The renderer's clock is an
// f32 of milliseconds.
inline void draw_warmed(scene::Scene& scene, const GameModel& model, const TextureAtlas& atlas, const skin::Skin& skin,
                        double at, double frame_ms, DrawBatch& batch) {
    auto draw_at = [&](double t) {
        Snapshot s = model.snapshot_at(t).value_or(Snapshot{});
        s.time = t;
        batch.clear();
        scene.draw(model, {atlas, skin}, s, batch);
        batch.end_segment();
    };
    for (auto k = static_cast<std::int64_t>(std::floor(3000 / frame_ms)); k > 0; --k)
        draw_at(static_cast<double>(static_cast<float>(at - static_cast<double>(k) * frame_ms)));
    draw_at(static_cast<double>(static_cast<float>(at)));
}

// The mean of the RGB channels over a block of an RGBA8 golden frame.
inline double block_mean(const std::vector<std::uint8_t>& rgba, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                         std::uint32_t y1) {
    double sum = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) sum += rgba[(std::size_t{y} * frame_w + x) * 4 + c];
    return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

} // namespace quillon::testing
