#pragma once
// Storyboard sprites drawn as instanced, textured, rotated quads into a region of a target
// texture, in storyboard units (640 × 480, y down, widened symmetrically for wide targets). The
// renderer owns the sprite program, the instance buffer and a table of named textures whose
// total size it keeps under a GPU byte budget by evicting the least recently drawn ones.
//
// Texture contents are premultiplied by alpha; a sprite's colour alpha is its fade.

#include "platform/gpu/device.hpp"
#include "platform/sys/error.hpp"
#include "quillon/lib/rgba_image.hpp"
#include "quillon/lib/upscale.hpp"
#include "sablemere/render/budget.hpp"
#include "sablemere/render/prefetch.hpp"
#include "sablemere/render/texture.hpp"
#include "sablemere/render/upscaler.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sablemere::render {

inline constexpr std::string_view renderer_log_target = "sablemere::render::renderer";

// One drawn quad, the per-instance record of the sprite program: 32-bit floats, 64 bytes.
struct SpriteInstance {
    std::array<float, 2> pos{};     // anchor point, storyboard units
    std::array<float, 2> size{};    // displayed size, scale applied
    std::array<float, 2> anchor{};  // fraction of the size: (0, 0) top left, (1, 1) bottom right
    float rotation = 0;             // radians about the anchor, clockwise on screen
    std::array<float, 4> color{};   // tint and fade (alpha)
    std::array<float, 2> flip{};    // 1 mirrors the image inside the quad on that axis
    std::array<float, 3> padding{};
    friend bool operator==(const SpriteInstance&, const SpriteInstance&) = default;
};
static_assert(sizeof(SpriteInstance) == 64);
static_assert(offsetof(SpriteInstance, pos) == 0);
static_assert(offsetof(SpriteInstance, size) == 8);
static_assert(offsetof(SpriteInstance, anchor) == 16);
static_assert(offsetof(SpriteInstance, rotation) == 24);
static_assert(offsetof(SpriteInstance, color) == 28);
static_assert(offsetof(SpriteInstance, flip) == 44);

struct SpriteDraw {
    std::string texture;  // name in the texture table
    SpriteInstance instance;
    float dim = 1;         // the caller's dim factor, for its diagnostics only
    bool additive = false;
};

// Pixels of the target; rows from the top.
struct SubRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(SubRect, SubRect) = default;
};

struct SpriteTexture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t bytes = 0;  // width · height · 4
    lumo::gpu::Texture texture;
    bool video_direct = false;  // made by the video's direct path: rewritten in place while its size holds
    bool borrowed = false;      // owned by its creator (the upscaler's output): never released here
};

// Below this many bytes of textures the hard ceiling never refuses an upload.
inline constexpr std::uint64_t default_ceiling_floor = 512ull << 20;
inline constexpr std::uint32_t initial_instance_capacity = 1024;

// Column-major projection: storyboard x = 320 at the centre of a width × height area, y = 0 at
// its top (clip +1; the program negates clip y so that it lands on the target's first row).
std::array<float, 16> sprite_projection(std::uint32_t width, std::uint32_t height);

// The centred 4:3 column of (x, y, w, h), in 32-bit floats as the GPU path computes it.
lumo::gpu::PixelRect four_by_three_scissor(SubRect area);

// Premultiplies straight RGBA in place: c · a rounded to nearest, alpha kept.
void premultiply(std::span<std::uint8_t> rgba);
// Whether every pixel's alpha is 255.
bool opaque(std::span<const std::uint8_t> rgba);

// Writes a tightly packed RGBA8 image (at least 4 · width · height bytes) into an RGBA8 texture
// of that size; a refused write is logged.
void write_rgba_texture(lumo::gpu::Device& device, lumo::gpu::Texture texture, std::uint32_t width,
                        std::uint32_t height, std::span<const std::uint8_t> rgba);

// Names are looked up by their bytes, from a string or a view alike.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// The first decodes of a storyboard's preload, started as soon as the storyboard is prepared,
// before there is a device to upload them to; preload_storyboard takes them up where they stand.
// The store and the sprites it is given later must be these (moved meanwhile, not changed).
// Dropped unused, it abandons its decodes as the preload does.
class PreloadHeadStart {
public:
    PreloadHeadStart(TextureStore& store, std::span<const tarnwick::storyboard::SpriteTimeline> sprites);
    // Ordered, with nothing started: what a preload without a head start begins from.
    explicit PreloadHeadStart(std::span<const tarnwick::storyboard::SpriteTimeline> sprites);
    PreloadHeadStart(const PreloadHeadStart&) = delete;
    PreloadHeadStart& operator=(const PreloadHeadStart&) = delete;

private:
    friend class SpriteRenderer;

    std::vector<std::pair<float, std::size_t>> order_;  // (start, sprite index), earliest first
    TexturePrefetch prefetch_;
    std::uint64_t walked_ = 0;  // names the look-ahead has passed
};

// The sprite program on one device, shared by the renderers made on it one after another: a
// software driver compiles a program's pipelines anew for every program object, a quarter of a
// second for each storyboard a load builds.
class SpriteProgram {
public:
    static lumo::Result<std::shared_ptr<SpriteProgram>> create(lumo::gpu::Device& device);
    ~SpriteProgram() { device_->destroy(program_); }
    SpriteProgram(const SpriteProgram&) = delete;
    SpriteProgram& operator=(const SpriteProgram&) = delete;
    [[nodiscard]] lumo::gpu::Program program() const { return program_; }
    [[nodiscard]] const lumo::gpu::Device* device() const { return device_; }

private:
    SpriteProgram(lumo::gpu::Device& device, lumo::gpu::Program program) : device_(&device), program_(program) {}
    lumo::gpu::Device* device_;
    lumo::gpu::Program program_;
};

class SpriteRenderer {
public:
    using TextureTable = NameMap<SpriteTexture>;

    // Fails only when the device cannot hold the program or its buffers. `program` is taken when
    // it was made on `device`; otherwise a program of its own is made.
    static lumo::Result<SpriteRenderer> create(lumo::gpu::Device& device,
                                               std::shared_ptr<SpriteProgram> program = nullptr);
    SpriteRenderer(SpriteRenderer&& other) noexcept;
    SpriteRenderer& operator=(SpriteRenderer&&) = delete;
    SpriteRenderer(const SpriteRenderer&) = delete;
    ~SpriteRenderer();

    // Readies every program and blend draw_sprites uses for drawing into `target` (see
    // Device::prime): the clear of a sub-rectangle and both sprite blends. Once for a layer,
    // before its first frame.
    void prime(lumo::gpu::Texture target);
    // The program, for the next renderer on the same device.
    [[nodiscard]] const std::shared_ptr<SpriteProgram>& program() const { return program_; }

    // Starts a redraw. Eviction spares everything drawn since the last call, so the two passes of
    // one redraw never evict each other's textures.
    void begin_frame();

    // Marks the draws' textures as drawn in this redraw (with a limited budget), so that no pass
    // of it evicts them; draw_sprites marks its own.
    void mark_drawn(std::span<const SpriteDraw> draws);

    // One pass of `draws` (in drawing order) into `target`: cleared to `clear` without a
    // sub-rectangle, else only the sub-rectangle becomes transparent black first. width and
    // height give the drawing area's aspect; without `widescreen` sprites are cut to its
    // centred 4:3 column. Draws naming textures not in the table are skipped. Then the budget
    // is applied.
    void draw_sprites(lumo::gpu::Texture target, std::uint32_t width, std::uint32_t height, bool widescreen,
                      std::span<const SpriteDraw> draws, lumo::gpu::Rgba clear, std::optional<SubRect> subrect);

    // Uploads the image premultiplied under the name. A name already in the table changes
    // nothing. False when the texture is not in the table afterwards: the device refused it,
    // or (with a limited budget) it would take the textures past the hard ceiling, in which
    // case it is refused for the rest of this redraw.
    bool upload_texture(std::string_view name, const quillon::RgbaImage& image);
    // Registers a texture made elsewhere (the upscaler's output) under the name, replacing what
    // the name held. The entry shares the texture: its creator keeps and releases it.
    void insert_texture(std::string_view name, lumo::gpu::Texture texture, std::uint32_t width, std::uint32_t height);

    // One video frame (at least width · height · 4 bytes of RGBA) under the name. With an
    // upscaler and a slot width, through the upscaler to the slot's width into the upscaler's
    // output; otherwise directly, into a texture rewritten in place while the size holds.
    void upload_video_frame(std::string_view name, std::uint32_t width, std::uint32_t height,
                            std::span<const std::uint8_t> rgba);
    // The video's upscale mode and slot size. The upscaler is kept while the new mode needs the
    // same one; Off drops it.
    void set_video_upscale(quillon::UpscaleMode mode, std::uint32_t slot_width, std::uint32_t slot_height);
    [[nodiscard]] const Upscaler* video_upscaler() const { return upscaler_.get(); }

    // Whether an upload of the name was refused by the ceiling in this redraw.
    [[nodiscard]] bool refused_this_frame(std::string_view name) const;

    // Loads and uploads the textures the sprites will need, earliest visible first, until the
    // budget is reached or the deadline has passed (checked before each load). The count of
    // uploads. The files of the next few loads are decoded meanwhile on worker threads; the
    // uploads and everything the store keeps stay on this thread, in the same order. A head
    // start made from this store and these sprites has begun the first decodes.
    std::size_t preload_storyboard(TextureStore& store, std::span<const tarnwick::storyboard::SpriteTimeline> sprites,
                                   std::optional<std::chrono::steady_clock::time_point> deadline,
                                   PreloadHeadStart* head_start = nullptr);

    [[nodiscard]] const TextureTable& textures() const { return textures_; }
    [[nodiscard]] const SpriteTexture* find(std::string_view name) const;
    [[nodiscard]] std::uint64_t tex_bytes() const { return tex_bytes_; }
    [[nodiscard]] std::uint64_t gpu_budget() const { return gpu_budget_; }
    void set_gpu_budget(std::uint64_t bytes) { gpu_budget_ = bytes; }
    // Twice the budget, but never below the floor; none without a budget.
    [[nodiscard]] std::optional<std::uint64_t> hard_ceiling() const;
    void set_ceiling_floor(std::uint64_t bytes) { ceiling_floor_ = bytes; }
    [[nodiscard]] std::uint64_t frame() const { return frame_; }
    [[nodiscard]] std::optional<std::uint64_t> last_used(std::string_view name) const;
    [[nodiscard]] std::uint64_t instance_capacity() const { return instance_capacity_; }
    // Draw calls of the last pass (the clear instance not counted).
    [[nodiscard]] std::size_t last_batches() const { return last_batches_; }

private:
    explicit SpriteRenderer(lumo::gpu::Device& device) : device_(&device) {}
    lumo::Result<void> build(std::shared_ptr<SpriteProgram> program);
    void grow_instances(std::size_t records);
    void apply_budget();
    void release();
    // Drops the entry: its bytes from tex_bytes, the name from last_used, the texture unless borrowed.
    void remove_texture(TextureTable::iterator it);
    void drop_borrowed_textures();
    void upload_video_direct(std::string_view name, std::uint32_t width, std::uint32_t height,
                             std::span<const std::uint8_t> rgba);
    bool upload_video_upscaled(std::string_view name, std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> rgba);

    lumo::gpu::Device* device_;
    std::shared_ptr<SpriteProgram> program_;
    lumo::gpu::Buffer quad_;
    lumo::gpu::Buffer quad_index_;
    lumo::gpu::Buffer instances_;
    lumo::gpu::Texture clear_dummy_;
    std::uint64_t instance_capacity_ = initial_instance_capacity;
    TextureTable textures_;
    NameMap<std::uint64_t> last_used_;
    NameSet refused_;         // by the ceiling, this redraw
    NameSet refusal_logged_;  // each name is logged once
    std::uint64_t tex_bytes_ = 0;
    std::uint64_t gpu_budget_ = no_budget_limit;
    std::uint64_t ceiling_floor_ = default_ceiling_floor;
    std::uint64_t frame_ = 0;
    std::size_t last_batches_ = 0;
    std::vector<SpriteInstance> scratch_;  // the instance list, kept for its capacity

    // The video's upscaling; see set_video_upscale.
    std::unique_ptr<Upscaler> upscaler_;
    lumo::gpu::Texture video_staging_;
    std::uint32_t staging_width_ = 0, staging_height_ = 0;
    std::uint32_t video_target_width_ = 0;
    std::uint32_t video_slot_height_ = 0;
    std::uint64_t video_output_generation_ = std::numeric_limits<std::uint64_t>::max();
    bool video_upscale_logged_ = false;
    bool upscale_failure_logged_ = false;
};

} // namespace sablemere::render
