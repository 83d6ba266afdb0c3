#pragma once
// The 2D scene renderer on one GPU device: the scene and slider-body programs, the atlas, the
// off-screen target (with its multisample companion) and the slider-body distance field, and the
// growable geometry buffers. It always draws into its own target of a fixed size; the surface
// presenter copies that target into the window.

#include "platform/gpu/device.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/render/programs.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class DrawBatch;
struct FrameGeometry;

// What the renderer takes from a texture atlas: its premultiplied RGBA pixels and size.
struct AtlasImage {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    AtlasImage() = default;
    AtlasImage(std::span<const std::uint8_t> p, std::uint32_t w, std::uint32_t h) : pixels(p), width(w), height(h) {}
    AtlasImage(const TextureAtlas& atlas) : pixels(atlas.pixels), width(atlas.width), height(atlas.height) {}
};

// The GPU layer's short name in diagnostics.
inline constexpr std::string_view kGpuLayerName = "gles";

// A geometry buffer and the size it was made with; replaced by a larger one when a frame needs it.
struct GrowableBuffer {
    lumo::gpu::Buffer buffer;
    std::uint64_t size = 0;
    std::string label;  // of the first buffer; a replacement is labelled with "(grown)" after it
    lumo::gpu::BufferUsage usage = lumo::gpu::BufferUsage::Vertex;
};

class Renderer {
public:
    // Fails with "request device: …" when the device cannot hold the renderer's objects.
    static lumo::Result<std::unique_ptr<Renderer>> create(lumo::gpu::Device& device, std::uint32_t width,
                                                          std::uint32_t height, AtlasImage atlas);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Replaces the atlas texture (it may have another size); nothing else changes. At the same
    // size only the tiles whose pixels changed are written.
    lumo::Result<void> upload_atlas(AtlasImage atlas);

    // Draws one finished batch into the target: every pass of the frame, in order.
    void render(const DrawBatch& batch, std::array<double, 4> clear);

    lumo::gpu::Device& device() { return device_; }
    lumo::gpu::Texture target() const { return target_; }
    lumo::gpu::Texture atlas() const { return atlas_; }
    std::uint32_t atlas_width() const { return atlas_width_; }
    std::uint32_t atlas_height() const { return atlas_height_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t sample_count() const { return samples_; }
    std::uint32_t padded_row_bytes() const { return padded_row_bytes_; }
    const std::vector<lumo::gpu::Buffer>& readback_buffers() const { return readback_; }

private:
    Renderer(lumo::gpu::Device& device, std::uint32_t width, std::uint32_t height);
    lumo::Result<void> build(AtlasImage atlas);
    lumo::Result<lumo::gpu::Texture> make_atlas(AtlasImage atlas);
    // Every program and blend `render` draws with, into the target it draws them into.
    void prime_pipelines();
    // Replaces `b` by a buffer of the smallest power of two not below `needed` bytes.
    void ensure_size(GrowableBuffer& b, std::uint64_t needed);

    lumo::gpu::Device& device_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t samples_ = 4;
    ScenePrograms programs_;
    lumo::gpu::Texture atlas_;
    std::uint32_t atlas_width_ = 0;
    std::uint32_t atlas_height_ = 0;
    // The hashes of the atlas's pixels as last written, tile by tile.
    std::vector<std::uint64_t> atlas_tiles_;
    lumo::gpu::Texture distance_field_;
    lumo::gpu::Texture target_;
    lumo::gpu::Texture msaa_;
    GrowableBuffer vbo_;
    GrowableBuffer ibo_;
    GrowableBuffer body_vbo_;
    GrowableBuffer body_ibo_;
    std::vector<lumo::gpu::Buffer> readback_;
    std::uint32_t padded_row_bytes_ = 0;
    std::unique_ptr<FrameGeometry> frame_;  // per-frame lists, kept for their capacity
};

// The handler of GPU faults nobody else catches: one error record under quillon::render and one
// standard-error line; never fatal.
void on_uncaught_error(std::string_view text);

// The GPU's largest texture side for the atlas, at most 16384, asked of a device of its own.
lumo::Result<std::uint32_t> max_texture_size();
// The same, of a device already made.
std::uint32_t max_texture_size(const lumo::gpu::Device& device);

// NO_MSAA present with a valid UTF-8 value (the empty one included): 1 sample, else 4.
std::uint32_t msaa_sample_count();
// NO_READBACK present with any value: no readback buffers.
bool readback_disabled();

} // namespace quillon
