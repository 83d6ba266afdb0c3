#pragma once
// The storyboard of one loaded beatmap in the renderer: its compiled sprites, the store that
// decodes their images and the sprite renderer that draws them. Every redraw evaluates the
// sprites at the playback clock and draws two passes into the two regions the gameplay atlas
// reserves: the main storyboard (every layer but Overlay) and the Overlay layer. The scene
// samples those regions afterwards like any other atlas image.

#include "platform/gpu/device.hpp"
#include "platform/sys/error.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "sablemere/render/renderer.hpp"
#include "sablemere/storyboard/layer_video.hpp"
#include "sablemere/storyboard/prepare.hpp"

#include <array>
#include <span>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {
class Renderer;
}

namespace sablemere::storyboard {

inline constexpr std::string_view layer_log_target = "quillon::storyboard";

// The anchor of a sprite origin, as fractions of its size.
std::array<float, 2> origin_anchor(tarnwick::storyboard::StoryboardOrigin origin);

// The frame an animation shows at t: 0 without a positive delay or before its origin; LoopOnce
// holds the last frame, LoopForever wraps.
std::uint32_t animation_frame_index(const tarnwick::storyboard::SpriteTimeline& sprite, float t);

// An atlas region's f32 edges as target pixels: negative and NaN give 0, too large the largest.
render::SubRect region_subrect(const quillon::AtlasRegion& region);

class StoryboardLayer {
public:
    // The sprite renderer on `device`, with the GPU budget from SB_GPU_MB, drawing with `program`
    // when that was made on `device` (the last layer's). Fails only when the device cannot hold
    // the renderer's program and buffers.
    // The video's monotonic time comes from `clock`.
    static lumo::Result<StoryboardLayer> create(PreparedStoryboard prepared, lumo::gpu::Device& device,
                                                std::uint32_t slot_width, std::uint32_t slot_height,
                                                std::shared_ptr<render::SpriteProgram> program = nullptr,
                                                VideoClock& clock = system_video_clock());

    // Draws both passes at t into the gameplay renderer's atlas (read at each call, since an
    // atlas upload replaces it), after the video's step. A missing region is logged once and its
    // pass skipped.
    void draw(float t, quillon::Renderer& gpu, const quillon::TextureAtlas& atlas);

    // The video step of a redraw at t (draw runs it first).
    void step_video(double t);
    // Starts the video ahead of the first redraw; see LayerVideo::prewarm.
    void prewarm_video(double position_ms, VideoClock::Instant deadline);
    // After a seek that needs a fresh decode (seek_resets_video) or a loop rewind.
    void reset_video();
    // A new video upscale mode for the slot, shown at once with the kept frame.
    void set_upscale(quillon::UpscaleMode mode, std::uint32_t slot_width, std::uint32_t slot_height);
    // A frame from outside the decoder (see LayerVideo::take_external_frame).
    bool take_external_frame(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
    LayerVideo& video() { return video_; }
    const LayerVideo& video() const { return video_; }

    // The passes' lists at t, in drawing order, loading and uploading the textures they need as
    // a draw does. A video quad, when there is one, goes first in the main list.
    std::vector<render::SpriteDraw> main_draws(float t);
    std::vector<render::SpriteDraw> overlay_draws(float t);

    // The renderer process writes these every redraw.
    float dim = 1.0f;
    bool passing = true;
    bool sprites_enabled = true;

    render::SpriteRenderer& renderer() { return renderer_; }
    const render::SpriteRenderer& renderer() const { return renderer_; }
    render::TextureStore& store() { return store_; }
    const tarnwick::storyboard::CompiledStoryboard& timelines() const { return timelines_; }
    tarnwick::storyboard::CompiledStoryboard& timelines() { return timelines_; }
    bool has_overlay() const { return has_overlay_; }
    bool widescreen() const { return video_only_ || timelines_.widescreen; }
    std::uint32_t slot_width() const { return slot_width_; }
    std::uint32_t slot_height() const { return slot_height_; }
    // Draw calls of the last main and overlay passes.
    std::size_t main_batches() const { return main_batches_; }
    std::size_t overlay_batches() const { return overlay_batches_; }

private:
    StoryboardLayer(PreparedStoryboard prepared, render::SpriteRenderer renderer, std::uint32_t slot_width,
                    std::uint32_t slot_height, VideoClock& clock);
    // The video's quad, first in the main list, when its frame is in the table.
    std::optional<render::SpriteDraw> video_draw(float t) const;
    void append_sprite(std::size_t index, float t, std::vector<render::SpriteDraw>& out);
    // The texture of the name in the table, loaded and uploaded when it is not there yet.
    const render::SpriteTexture* resolve(const std::string& name);
    void draw_pass(quillon::AtlasKeyKind region, std::size_t pass, std::vector<render::SpriteDraw>& draws,
                   lumo::gpu::Texture target, const quillon::TextureAtlas& atlas);

    tarnwick::storyboard::CompiledStoryboard timelines_;
    render::TextureStore store_;
    render::SpriteRenderer renderer_;
    // Declared after the renderer: dropping the layer stops the decode before the GPU side goes.
    LayerVideo video_;
    // A still sprite's texture name, formed once; empty for animations.
    std::vector<std::string> still_names_;
    std::uint32_t slot_width_;
    std::uint32_t slot_height_;
    bool has_overlay_;
    bool video_only_;
    std::array<bool, 2> missing_region_logged_{};
    std::size_t main_batches_ = 0;
    std::size_t overlay_batches_ = 0;
};

} // namespace sablemere::storyboard
