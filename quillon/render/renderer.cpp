/*
 * Creates, updates and releases the GPU objects that drawing a frame needs. Renderer::create
 * constructs an empty renderer and lets build fill it, so a failure part way is returned as an
 * error while the destructor releases what was already stored. upload_atlas later changes the
 * atlas in place or swaps its texture, guided by the tile hashes kept from the last upload.
 * ensure_size enlarges the geometry buffers between frames' writes. Settings from the environment
 * are read during build and hold for the renderer's life.
 */
#include "quillon/render/renderer.hpp"

#include "platform/gpu/probe.hpp"
#include "quillon/lib/utf8.hpp"
#include "quillon/render/atlas_tiles.hpp"
#include "quillon/render/frame_plan.hpp"
#include "platform/sys/log.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace quillon {

using lumo::Result;
namespace gpu = lumo::gpu;

namespace {

constexpr std::uint32_t kLargestSide = 16384;

lumo::Error request_device_error(const lumo::Error& e) { return e.context("request device"); }

} // namespace

std::uint32_t msaa_sample_count() {
    const char* value = std::getenv("NO_MSAA");
    return value != nullptr && is_valid_utf8(value) ? 1 : 4;
}

bool readback_disabled() { return std::getenv("NO_READBACK") != nullptr; }

void on_uncaught_error(std::string_view text) {
    lumo::log::error("quillon::render", "{} 未捕获错误(不致命): {}", kGpuLayerName, text);
    // The text is a view that need not end in a zero byte, so its length is passed along.
    std::fprintf(stderr, "%s uncaptured error: %.*s\n", std::string(kGpuLayerName).c_str(),
                 static_cast<int>(text.size()), text.data());
}

Result<std::uint32_t> max_texture_size() {
    auto side = gpu::probe_max_texture_size();
    if (!side) return std::unexpected(side.error().context("no suitable GPU adapter"));
    return std::min(*side, kLargestSide);
}

std::uint32_t max_texture_size(const gpu::Device& device) { return std::min(device.max_texture_size(), kLargestSide); }

// Makes no GPU objects, since a constructor could not return their errors; build does that.
Renderer::Renderer(gpu::Device& device, std::uint32_t width, std::uint32_t height)
    : device_(device), width_(width), height_(height), frame_(std::make_unique<FrameGeometry>()) {}

// Also runs for a renderer whose build stopped early, so handles that were never set are skipped.
// readback_ needs no such test: it holds only buffers that were made.
Renderer::~Renderer() {
    for (gpu::Texture t : {atlas_, distance_field_, target_, msaa_}) {
        if (t) device_.destroy(t);
    }
    for (GrowableBuffer* b : {&vbo_, &ibo_, &body_vbo_, &body_ibo_}) {
        if (b->buffer) device_.destroy(b->buffer);
    }
    for (gpu::Buffer b : readback_) device_.destroy(b);
}

Result<std::unique_ptr<Renderer>> Renderer::create(gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                                   AtlasImage atlas) {
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<Renderer> renderer(new Renderer(device, width, height));
    if (auto built = renderer->build(atlas); !built) return std::unexpected(request_device_error(built.error()));
    return renderer;
}

Result<gpu::Texture> Renderer::make_atlas(AtlasImage atlas) {
    auto texture = device_.create_texture({"atlas", atlas.width, atlas.height, gpu::TextureFormat::Rgba8, 1});
    if (!texture) return texture;
    // No member owns the texture yet, so it must be destroyed here when the write fails.
    if (auto written = device_.write_texture(*texture, atlas.pixels); !written) {
        device_.destroy(*texture);
        return std::unexpected(written.error());
    }
    return texture;
}

// Stores each texture and buffer in its member as soon as it exists, so that an early return
// leaves it to the destructor. The order matters: samples_ is set before the msaa texture is made,
// and programs and textures exist before prime_pipelines uses them.
Result<void> Renderer::build(AtlasImage atlas) {
    if (width_ == 0 || height_ == 0) return lumo::fail(fmt::format("target of {}x{} pixels", width_, height_));
    if (std::max(width_, height_) > kLargestSide || std::max(atlas.width, atlas.height) > kLargestSide)
        return lumo::fail(fmt::format("textures are limited to {} pixels a side", kLargestSide));
    samples_ = msaa_sample_count();
    // Installed before the first object is made, so that faults during the build are reported too.
    device_.set_error_handler(on_uncaught_error);

    auto programs = create_scene_programs(device_, width_, height_);
    if (!programs) return std::unexpected(programs.error());
    programs_ = *programs;

    auto atlas_texture = make_atlas(atlas);
    if (!atlas_texture) return std::unexpected(atlas_texture.error());
    atlas_ = *atlas_texture;
    atlas_width_ = atlas.width;
    atlas_height_ = atlas.height;
    // The first set of hashes, against which upload_atlas compares the next image.
    atlas_tiles_ = atlas_tile_hashes(atlas.pixels, atlas.width, atlas.height);

    auto texture = [&](std::string label, gpu::TextureFormat format, std::uint32_t samples) {
        return device_.create_texture({std::move(label), width_, height_, format, samples});
    };
    auto field = texture("body distfield", gpu::TextureFormat::R16Float, 1);
    if (!field) return std::unexpected(field.error());
    distance_field_ = *field;
    auto target = texture("target", gpu::TextureFormat::Rgba8, 1);
    if (!target) return std::unexpected(target.error());
    target_ = *target;
    // Made also with one sample, so that the objects do not depend on the switch.
    auto msaa = texture("msaa", gpu::TextureFormat::Rgba8, samples_);
    if (!msaa) return std::unexpected(msaa.error());
    msaa_ = *msaa;

    // Starting sizes in bytes, from 4 MiB for vbo_ to 16 MiB for body_vbo_; a larger frame goes
    // through ensure_size.
    const std::pair<GrowableBuffer*, GrowableBuffer> buffers[] = {
        {&vbo_, {{}, 4u << 20, "vbo", gpu::BufferUsage::Vertex}},
        {&ibo_, {{}, 8u << 20, "ibo", gpu::BufferUsage::Index}},
        {&body_vbo_, {{}, 16u << 20, "body vbo", gpu::BufferUsage::Vertex}},
        {&body_ibo_, {{}, 8u << 20, "body ibo", gpu::BufferUsage::Index}},
    };
    for (const auto& [slot, desc] : buffers) {
        auto made = device_.create_buffer({desc.label, desc.usage, desc.size});
        if (!made) return std::unexpected(made.error());
        *slot = desc;
        slot->buffer = *made;
    }

    prime_pipelines();
    // Rounds a row up to a multiple of 256 bytes: a width of 1000 needs 4000 bytes and gets 4096.
    // Code reading these buffers must step by this value, not by width × 4.
    padded_row_bytes_ = (width_ * 4 + 255) & ~255u;
    if (!readback_disabled()) {
        for (int i = 0; i < 3; ++i) {
            auto made = device_.create_buffer({fmt::format("readback {}", i), gpu::BufferUsage::Readback,
                                               std::uint64_t{padded_row_bytes_ * height_}});
            if (!made) return std::unexpected(made.error());
            readback_.push_back(*made);
        }
    }
    return {};
}

// Takes one of two routes: at an unchanged size it rewrites single tiles in the present texture,
// otherwise it makes a new texture, and the handle that atlas() returns changes.
Result<void> Renderer::upload_atlas(AtlasImage atlas) {
    if (std::max(atlas.width, atlas.height) > kLargestSide)
        return lumo::fail(fmt::format("textures are limited to {} pixels a side", kLargestSide));
    // An empty hash list means the texture's contents are not known, so the whole atlas is made
    // anew.
    if (atlas.width == atlas_width_ && atlas.height == atlas_height_ && !atlas_tiles_.empty()) {
        // Only the tiles that changed. The storyboard's slots are drawn on the GPU and may hold
        // its last frame instead of the zeros hashed; each pass clears its slot before it draws.
        auto tiles = atlas_tile_hashes(atlas.pixels, atlas.width, atlas.height);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i] == atlas_tiles_[i]) continue;
            if (auto written = device_.write_texture_rect(atlas_, atlas.pixels, atlas_tile_rect(i, atlas.width, atlas.height));
                !written) {
                // Some tiles may already be new while the hashes still describe the old image.
                // Dropping them sends the next upload down the full route.
                atlas_tiles_.clear();
                return std::unexpected(written.error());
            }
        }
        atlas_tiles_ = std::move(tiles);
        return {};
    }
    auto texture = make_atlas(atlas);
    if (!texture) return std::unexpected(texture.error());
    // The old texture goes only after its replacement is complete, so a failed upload leaves the
    // former atlas in use.
    device_.destroy(atlas_);
    atlas_ = *texture;
    atlas_width_ = atlas.width;
    atlas_height_ = atlas.height;
    atlas_tiles_ = atlas_tile_hashes(atlas.pixels, atlas.width, atlas.height);
    return {};
}

void Renderer::prime_pipelines() {
    // The same choice of target as in render; the two must stay alike, or the primed state would
    // not be the one drawn with.
    const gpu::Target colour{samples_ == 4 ? msaa_ : target_};
    const gpu::TextureBinding atlas{atlas_, gpu::Filter::Linear};
    for (const gpu::Blend blend : kSceneBlend) device_.prime({programs_.scene, blend, {}, {}, atlas}, colour);
    device_.prime({programs_.body_prepass, kBodyPrepassBlend, {}, {}, std::nullopt}, {distance_field_});
    device_.prime({programs_.body_main, kBodyMainBlend, {}, {}, gpu::TextureBinding{distance_field_, gpu::Filter::Nearest}},
                  colour);
}

void Renderer::ensure_size(GrowableBuffer& b, std::uint64_t needed) {
    // Buffers never shrink, so one large frame spares later ones the growth.
    if (needed <= b.size) return;
    // Doubles from 1 until the request fits: 5 MiB gives 8 MiB.
    std::uint64_t size = 1;
    while (size < needed) size <<= 1;
    auto grown = device_.create_buffer({b.label + "(grown)", b.usage, size});
    // On failure the old buffer and its size stay as they were. On success the old contents are
    // not copied, because render writes the whole frame after this call.
    if (!grown) return on_uncaught_error(grown.error().message());
    device_.destroy(b.buffer);
    b.buffer = *grown;
    b.size = size;
}

} // namespace quillon
