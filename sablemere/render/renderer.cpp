/*
 * Draws storyboard sprites as instanced quads and keeps their textures within a GPU budget.
 * Textures are uploaded by name, begin_frame opens a frame, and the draw lists refer to textures
 * by name; a draw whose texture is absent is skipped. Each call to draw_sprites fills one instance
 * buffer, splits it into batches and at its end evicts textures not used in the current frame if
 * the total is over budget. The frame counter links these steps, as it stamps uses and shields the
 * current frame's textures. Preloading walks the sprites by start of visibility, with workers
 * decoding ahead while the calling thread uploads in order.
 */
#include "sablemere/render/renderer.hpp"

#include "platform/sys/log.hpp"
#include "platform/sys/utf8.hpp"
#include "sablemere/render/prefetch.hpp"
#include "sablemere/render/upscaler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <tuple>
#include <utility>

namespace sablemere::render {

namespace gpu = lumo::gpu;

namespace {

// The anchor is a fraction of the size, and pos is where that point lands. With size 100 × 50 and
// anchor 0.5, 0.5, the corner 0, 0 goes to pos + (−50, −25) before rotation, which turns the quad
// about the anchor.
constexpr const char* kSpriteVertex = R"(#version 320 es
precision highp float;
layout(location = 0) in vec2 corner;
layout(location = 1) in vec2 pos;
layout(location = 2) in vec2 size;
layout(location = 3) in vec2 anchor;
layout(location = 4) in float rotation;
layout(location = 5) in vec4 color;
layout(location = 6) in vec2 flip;
uniform mat4 mvp;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec2 px = corner * size;
    vec2 d = px - anchor * size;
    float c = cos(rotation);
    float s = sin(rotation);
    vec2 dr = vec2(d.x * c - d.y * s, d.x * s + d.y * c);
    vec4 clip = mvp * vec4(pos + dr, 0.0, 1.0);
    // The projection puts storyboard y = 0 at clip +1; this GPU layer keeps a target's first
    // (top) row at clip -1.
    gl_Position = vec4(clip.x, -clip.y, clip.z, clip.w);
    // The image mirrors inside the unchanged quad.
    v_uv = mix(corner, vec2(1.0) - corner, flip);
    v_color = color;
}
)";

// The texel is already premultiplied by its own alpha, so only the tint's alpha is still to be
// multiplied into the colour. The output is premultiplied again, as the blend modes of the sprite
// pass need.
constexpr const char* kSpriteFragment = R"(#version 320 es
precision highp float;
uniform highp sampler2D tex;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag;
void main() {
    vec4 texel = texture(tex, v_uv);
    frag = vec4(texel.rgb * v_color.rgb * v_color.a, texel.a * v_color.a);
}
)";

// Each triple is a shader location, a float count and a byte offset; locations 1 to 6 advance per
// instance. They must match both the vertex shader and SpriteInstance: the colour at 28 takes four
// floats and ends at 44, where flip starts.
const gpu::VertexLayout kSpriteLayout{
    8,
    {{0, 2, 0}},
    sizeof(SpriteInstance),
    {{1, 2, 0}, {2, 2, 8}, {3, 2, 16}, {4, 1, 24}, {5, 4, 28}, {6, 2, 44}},
};

constexpr float kQuad[8] = {0, 0, 1, 0, 0, 1, 1, 1};
// Two triangles sharing the diagonal between corners 1 and 2; the 6 indices are the count the draw
// call passes.
constexpr std::uint32_t kQuadIndex[6] = {0, 1, 2, 2, 1, 3};

// Covers any viewport; drawn without blending it leaves the sub-rectangle transparent black.
constexpr SpriteInstance kClearInstance{{320, 240}, {100000, 100000}, {0.5f, 0.5f}, 0, {0, 0, 0, 0}, {0, 0}, {}};

gpu::Blend blend_of(bool additive) { return additive ? gpu::Blend::AdditiveKeepAlpha : gpu::Blend::Over; }

// The variable's presence is what counts, not its value: "0" turns the trace on as well.
bool trace_enabled(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && lumo::utf8::is_valid(value);
}

std::string subrect_debug(const std::optional<SubRect>& r) {
    if (!r) return "None";
    return fmt::format("Some(({}, {}, {}, {}))", r->x, r->y, r->width, r->height);
}

// f32 to u32: negative and NaN give 0, too large gives the largest value.
std::uint32_t saturate_u32(float v) {
    // Written as a negated comparison because every ordering test with NaN is false; "v <= 0"
    // would let NaN through to the cast.
    if (!(v > 0)) return 0;
    // The bound is 2^32, which a float holds exactly. Casting a float that does not fit the
    // integer type is undefined behaviour, so it has to be caught before the cast.
    if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// Visible start times sort with NaN last, so the order is total.
float sort_key(float start) { return std::isnan(start) ? std::numeric_limits<float>::infinity() : start; }

// How far the preload's look-ahead may walk past its current name for files to decode: names
// already uploaded or cached cost a step each but no decode.
constexpr std::uint64_t preload_walk_ahead = 1024;

// The preload's decoders, shared by every renderer: each load of a track makes a renderer of its
// own, and starting threads for every one would cost more than small files take to decode.
lumo::sys::WorkerPool& preload_decoders() {
    // Created on first use. hardware_concurrency may return 0 when it cannot tell, which the clamp
    // raises to 1; twelve hardware threads give 4, the file count of one default window.
    static lumo::sys::WorkerPool pool(
        "sb-decode", std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, PrefetchLimits{}.files));
    return pool;
}

// Every texture name of the sprites in preload order, one at a time: a sprite's frames in order
// when its turn comes, which is the order a list of every frame sorted stably by start time would
// give, without building a list that an animation of billions of frames would make endless.
class PreloadWalk {
public:
    // Keeps views of both lists, which must outlive the walk, and the order's indices must come
    // from these same sprites. Copying a walk copies only the views and its place, so one walk can
    // cheaply be set to another's position.
    PreloadWalk(std::span<const tarnwick::storyboard::SpriteTimeline> sprites,
                std::span<const std::pair<float, std::size_t>> order)
        : sprites_(sprites), order_(order) {}

    [[nodiscard]] bool done() const { return at_ == order_.size(); }
    // Names walked before this one.
    [[nodiscard]] std::uint64_t position() const { return position_; }
    // Valid only while done() is false, since at_ would otherwise index past the order. frame_
    // stays below a 32-bit frame count, so the cast loses nothing.
    [[nodiscard]] std::string name() const {
        const auto& sprite = sprites_[order_[at_].second];
        return storyboard_texture_name(sprite.loop_type ? animation_frame_name(sprite.name, static_cast<std::uint32_t>(frame_))
                                                        : sprite.name);
    }
    // A looping sprite with a frame count of 0 still yields one name. A three-frame animation
    // followed by a still image gives frames 0, 1, 2 and then the image, at positions 0 to 3;
    // repeated names count each time.
    void advance() {
        ++position_;
        const auto& sprite = sprites_[order_[at_].second];
        const std::uint64_t frames = sprite.loop_type ? std::max<std::uint32_t>(sprite.frame_count, 1) : 1;
        if (++frame_ < frames) return;
        frame_ = 0;
        ++at_;
    }

private:
    std::span<const tarnwick::storyboard::SpriteTimeline> sprites_;
    std::span<const std::pair<float, std::size_t>> order_;
    std::size_t at_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t position_ = 0;
};

// The preload's order of the sprites: by the start of their visibility, stably, those that are
// never visible last.
std::vector<std::pair<float, std::size_t>> preload_order(std::span<const tarnwick::storyboard::SpriteTimeline> sprites) {
    // Pairs of sort key and index into the sprites. Starts of 500, NaN, 100 and 500 give the
    // indices 2, 0, 3, 1: the tie keeps its list order and the NaN, sorted as infinity, goes last.
    std::vector<std::pair<float, std::size_t>> order;
    order.reserve(sprites.size());
    for (std::size_t i = 0; i < sprites.size(); ++i) order.emplace_back(sort_key(sprites[i].visible_start), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return order;
}

// Starts the decodes of the names from `ahead` on while the window has room and the walk stays
// within reach of the name at `at`. A name uploaded, cached or already decoding needs none.
void decode_ahead(PreloadWalk& ahead, std::uint64_t at, TexturePrefetch& prefetch, TextureStore& store,
                  const SpriteRenderer::TextureTable& uploaded) {
    // The subtraction is unsigned: `ahead` must not be behind `at`, or the difference wraps to a
    // huge number and nothing is started.
    while (prefetch.has_room() && !ahead.done() && ahead.position() - at < preload_walk_ahead) {
        std::string next = ahead.name();
        // Stepping on before the checks means a skipped name is passed for good, and the name is
        // taken while the walk still points at it.
        ahead.advance();
        if (uploaded.contains(next) || store.cached(next) || prefetch.holds(next)) continue;
        prefetch.start(store, std::move(next));
    }
}

} // namespace

// Only sorts the sprites and sets up an empty window; no decode starts here. preload_storyboard
// uses this form when its caller brings no head start.
PreloadHeadStart::PreloadHeadStart(std::span<const tarnwick::storyboard::SpriteTimeline> sprites)
    : order_(preload_order(sprites)), prefetch_(preload_decoders(), PrefetchLimits{}) {}

// Starts decoding before any renderer is involved, hence the empty texture table. It fills the
// window once and returns without waiting. The later preload must be given the same sprites,
// because order_ holds indices into them and walked_ counts names along that order.
PreloadHeadStart::PreloadHeadStart(TextureStore& store, std::span<const tarnwick::storyboard::SpriteTimeline> sprites)
    : PreloadHeadStart(sprites) {
    PreloadWalk ahead(sprites, order_);
    decode_ahead(ahead, 0, prefetch_, store, SpriteRenderer::TextureTable{});
    walked_ = ahead.position();
}

// Maps a space 480 units high and centred on x = 320 to clip space, its width following the
// target's aspect ratio. For 1920 × 1080, half is about 426.7, so x runs from −106.7 to 746.7. A
// height of 0 falls back to the 640 units of a 4:3 target instead of dividing by zero.
std::array<float, 16> sprite_projection(std::uint32_t width, std::uint32_t height) {
    const float half = height != 0 ? static_cast<float>(width) / static_cast<float>(height) * 480.0f * 0.5f : 320.0f;
    const float left = 320.0f - half, right = 320.0f + half;
    std::array<float, 16> m{};
    m[0] = 2.0f / (right - left);
    m[5] = std::bit_cast<float>(0xBB888889u);  // −1/240
    m[10] = -1.0f;
    m[12] = -(right + left) / (right - left);
    // Column-major, so elements 12 and 13 are the translation: with the scale above, y = 0 gives
    // +1 and y = 480 gives −1.
    m[13] = 1.0f;
    m[15] = 1.0f;
    return m;
}

// The centred 4:3 part of an area, at full height. For 1920 × 1080 the ratio is about 0.75, which
// leaves some 1440 columns with 240 on either side. An area of 4:3 or narrower is kept whole by
// the min with 1, and a height of 0 counts as 1 in the division.
gpu::PixelRect four_by_three_scissor(SubRect area) {
    const float w = static_cast<float>(area.width);
    const float h = std::max(static_cast<float>(area.height), 1.0f);
    const float four_thirds = 4.0f / 3.0f;
    const std::uint32_t w43 = saturate_u32(std::floor(w * std::min(1.0f, four_thirds / (w / h))));
    // Large widths can round up when converted to float, so w43 is capped here to keep the
    // unsigned subtraction from wrapping.
    const std::uint32_t inset = (area.width - std::min(w43, area.width)) / 2;
    return {area.x + inset, area.y, w43, area.height};
}

// Works in place and must run only once per image, as a second pass would darken it again. Adding
// 127 rounds to nearest: colour 201 at alpha 128 gives 25855 / 255 = 101, where plain truncation
// would give 100. Bytes after the last whole pixel are left alone.
void premultiply(std::span<std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            rgba[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
    }
}

// Looks at the alpha bytes alone and stops at the first that is not 255; an empty span counts as
// opaque.
bool opaque(std::span<const std::uint8_t> rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255) return false;
    }
    return true;
}

void write_rgba_texture(gpu::Device& device, gpu::Texture texture, std::uint32_t width, std::uint32_t height,
                        std::span<const std::uint8_t> rgba) {
    // Widened before multiplying, because 65536 × 65536 would already wrap to 0 in 32 bits.
    const std::size_t bytes = std::size_t{width} * height * 4;
    if (rgba.size() < bytes) {
        lumo::log::error(renderer_log_target, "贴图数据不足: {}x{} 需要 {} 字节, 只有 {}", width, height, bytes,
                         rgba.size());
        return;
    }
    // Bytes beyond the image's size are cut off. A failure is only logged, so callers do not learn
    // of it.
    if (auto written = device.write_texture(texture, rgba.first(bytes)); !written)
        lumo::log::error(renderer_log_target, "贴图写入失败: {}", written.error().message());
}

lumo::Result<std::shared_ptr<SpriteProgram>> SpriteProgram::create(gpu::Device& device) {
    auto program = device.create_program({"sprite program", kSpriteVertex, kSpriteFragment, kSpriteLayout});
    if (!program) return std::unexpected(std::move(program.error()));
    return std::shared_ptr<SpriteProgram>(new SpriteProgram(device, *program));
}

// If build fails halfway, the local renderer is destroyed on return and its destructor frees
// whatever was already created.
lumo::Result<SpriteRenderer> SpriteRenderer::create(gpu::Device& device, std::shared_ptr<SpriteProgram> program) {
    SpriteRenderer renderer(device);
    if (auto built = renderer.build(std::move(program)); !built) return std::unexpected(std::move(built.error()));
    return renderer;
}

lumo::Result<void> SpriteRenderer::build(std::shared_ptr<SpriteProgram> program) {
    // A program is usable only on the device it was made on, so a missing one or one from another
    // device is replaced by a new one. Otherwise the renderers share the one passed in.
    if (!program || program->device() != device_) {
        auto made = SpriteProgram::create(*device_);
        if (!made) return std::unexpected(std::move(made.error()));
        program = std::move(*made);
    }
    program_ = std::move(program);
    auto quad = device_->create_buffer({"quad", gpu::BufferUsage::Vertex, sizeof kQuad});
    if (!quad) return std::unexpected(std::move(quad.error()));
    quad_ = *quad;
    device_->write_buffer(quad_, std::as_bytes(std::span(kQuad)));
    auto index = device_->create_buffer({"quad index", gpu::BufferUsage::Index, sizeof kQuadIndex});
    if (!index) return std::unexpected(std::move(index.error()));
    quad_index_ = *index;
    device_->write_buffer(quad_index_, std::as_bytes(std::span(kQuadIndex)));
    auto instances = device_->create_buffer(
        {"instances", gpu::BufferUsage::Vertex, std::uint64_t{initial_instance_capacity} * sizeof(SpriteInstance)});
    if (!instances) return std::unexpected(std::move(instances.error()));
    instances_ = *instances;
    auto dummy = device_->create_texture({"clear dummy", 1, 1});
    if (!dummy) return std::unexpected(std::move(dummy.error()));
    clear_dummy_ = *dummy;
    const std::uint8_t white[4] = {255, 255, 255, 255};
    // The clear instance's colour and alpha are zero and cancel whatever it samples; this texture
    // just gives the shader's sampler something to read.
    write_rgba_texture(*device_, clear_dummy_, 1, 1, white);
    return {};
}

// Hands over ownership of the GPU objects. Taking device_ leaves the source with a null pointer,
// on which its release() returns at once, so nothing is destroyed twice. A new member must be
// added to this list or it is lost in a move.
SpriteRenderer::SpriteRenderer(SpriteRenderer&& other) noexcept
    : device_(std::exchange(other.device_, nullptr)),
      program_(std::move(other.program_)),
      quad_(std::exchange(other.quad_, {})),
      quad_index_(std::exchange(other.quad_index_, {})),
      instances_(std::exchange(other.instances_, {})),
      clear_dummy_(std::exchange(other.clear_dummy_, {})),
      instance_capacity_(other.instance_capacity_),
      textures_(std::move(other.textures_)),
      last_used_(std::move(other.last_used_)),
      refused_(std::move(other.refused_)),
      refusal_logged_(std::move(other.refusal_logged_)),
      tex_bytes_(std::exchange(other.tex_bytes_, 0)),
      gpu_budget_(other.gpu_budget_),
      ceiling_floor_(other.ceiling_floor_),
      frame_(other.frame_),
      last_batches_(other.last_batches_),
      scratch_(std::move(other.scratch_)),
      upscaler_(std::move(other.upscaler_)),
      video_staging_(std::exchange(other.video_staging_, {})),
      staging_width_(other.staging_width_),
      staging_height_(other.staging_height_),
      video_target_width_(other.video_target_width_),
      video_slot_height_(other.video_slot_height_),
      video_output_generation_(other.video_output_generation_),
      video_upscale_logged_(other.video_upscale_logged_),
      upscale_failure_logged_(other.upscale_failure_logged_) {
    // A moved-from container is valid but its contents are unspecified, so it is emptied
    // explicitly.
    other.textures_.clear();
}

SpriteRenderer::~SpriteRenderer() { release(); }

// Destroys only what the renderer owns: borrowed entries belong to the upscaler and go when it is
// reset. Clearing device_ at the end turns a second call into a no-op.
void SpriteRenderer::release() {
    if (device_ == nullptr) return;
    for (auto& [name, texture] : textures_)
        if (!texture.borrowed) device_->destroy(texture.texture);
    textures_.clear();
    upscaler_.reset(); // releases the output the table borrowed
    if (video_staging_) device_->destroy(video_staging_);
    if (clear_dummy_) device_->destroy(clear_dummy_);
    if (instances_) device_->destroy(instances_);
    if (quad_index_) device_->destroy(quad_index_);
    if (quad_) device_->destroy(quad_);
    program_.reset();
    device_ = nullptr;
}

// Call once before the frame's uploads and draws. Without the increment, textures last drawn in
// the previous frame would still look current and escape eviction. Refusals last one frame, but
// refusal_logged_ is kept, so a name retried every frame is not logged every time.
void SpriteRenderer::begin_frame() {
    ++frame_;
    refused_.clear();
}

// The pointer leads into the texture table, and draw_sprites may erase the entry when it applies
// the budget, so do not keep it across a draw.
const SpriteTexture* SpriteRenderer::find(std::string_view name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : &it->second;
}

// None for a name not drawn so far, and for draws made without a GPU limit, since mark_drawn
// records nothing then.
std::optional<std::uint64_t> SpriteRenderer::last_used(std::string_view name) const {
    auto it = last_used_.find(name);
    if (it == last_used_.end()) return std::nullopt;
    return it->second;
}

// The limit for uploads, above the budget because eviction runs only at the end of a draw and
// spares textures in use. A 512 MiB budget gives 1 GiB, or ceiling_floor_ if that is larger.
std::optional<std::uint64_t> SpriteRenderer::hard_ceiling() const {
    if (gpu_budget_ == no_budget_limit) return std::nullopt;
    // Compared with half the maximum first, since doubling a larger budget would wrap to a small
    // ceiling.
    const std::uint64_t twice = gpu_budget_ > no_budget_limit / 2 ? no_budget_limit : gpu_budget_ * 2;
    return std::max(twice, ceiling_floor_);
}

bool SpriteRenderer::refused_this_frame(std::string_view name) const { return refused_.contains(name); }

void SpriteRenderer::mark_drawn(std::span<const SpriteDraw> draws) {
    // Use times serve eviction alone, and an unlimited budget evicts nothing.
    if (gpu_budget_ == no_budget_limit) return;
    // Names without a texture are stamped too, so one uploaded later in the same frame already
    // counts as used.
    for (const SpriteDraw& d : draws) {
        if (auto it = last_used_.find(d.texture); it != last_used_.end()) {
            it->second = frame_;
        } else {
            last_used_.emplace(d.texture, frame_);
        }
    }
}

void SpriteRenderer::grow_instances(std::size_t records) {
    if (records <= instance_capacity_) return;
    // Rounding up to a power of two keeps growth rare: 1000 records reserve 1024, and the next 24
    // need no new buffer.
    const std::uint64_t capacity = std::bit_ceil(static_cast<std::uint64_t>(records));
    auto grown = device_->create_buffer({"instances", gpu::BufferUsage::Vertex, capacity * sizeof(SpriteInstance)});
    if (!grown) {
        lumo::log::error(renderer_log_target, "实例缓冲扩容失败: {}", grown.error().message());
        return;
    }
    // The old buffer goes only once the new one exists, so a failed growth leaves a usable one.
    // Its contents are not copied, as draw_sprites writes the whole list after growing.
    device_->destroy(instances_);
    instances_ = *grown;
    instance_capacity_ = capacity;
}

// Builds the instance list, writes it once, then issues one draw per batch. The batches find their
// instances purely by counting, so the list and the batch loop must skip exactly the same draws,
// and the texture table must not change between them.
void SpriteRenderer::draw_sprites(gpu::Texture target, std::uint32_t width, std::uint32_t height, bool widescreen,
                                  std::span<const SpriteDraw> draws, gpu::Rgba clear, std::optional<SubRect> subrect) {
    if (device_ == nullptr) return;
    // Stamped before the budget is applied at the end, which would otherwise see these textures as
    // unused and could evict them.
    if (!draws.empty()) mark_drawn(draws);

    const std::array<float, 16> mvp = sprite_projection(width, height);
    if (auto set = device_->set_uniform_mat4(program_->program(), "mvp", mvp); !set)
        lumo::log::error(renderer_log_target, "投影矩阵设置失败: {}", set.error().message());

    scratch_.clear();
    // The clear instance takes slot 0, so the sprites start at slot 1; `first` is set to match
    // after the clear pass.
    if (subrect) scratch_.push_back(kClearInstance);
    for (const SpriteDraw& d : draws) {
        if (textures_.contains(d.texture)) scratch_.push_back(d.instance);
    }
    const std::size_t included = scratch_.size() - (subrect ? 1 : 0);
    if (trace_enabled("SB_DEBUG_PASS"))
        fmt::print(stderr, "[sb-pass] subrect={} draws={} included={} tex_bytes={} textures={}\n",
                   subrect_debug(subrect), draws.size(), included, tex_bytes_, textures_.size());

    grow_instances(scratch_.size());
    // A failed growth leaves a buffer too small for the list: draw what fits.
    const std::size_t usable = std::min<std::size_t>(scratch_.size(), instance_capacity_);
    if (usable > 0) device_->write_buffer(instances_, gpu::bytes_of(std::span<const SpriteInstance>(scratch_).first(usable)));

    std::optional<gpu::PixelRect> viewport;
    // The projection still uses the given width and height; the viewport then fits that picture
    // into the sub-rectangle.
    if (subrect) viewport = gpu::PixelRect{subrect->x, subrect->y, subrect->width, subrect->height};
    gpu::DrawCall call{program_->program(), gpu::Blend::Replace, quad_, quad_index_, std::nullopt, 0, 6};
    call.instances = instances_;

    std::uint32_t first = 0;
    if (subrect) {
        // A pass clear would cover the whole target; this instance clears only the region, and
        // before the 4:3 scissor so that the whole region is cleared.
        gpu::PassDesc pass{"storyboard clear", {target}, std::nullopt, std::nullopt};
        pass.viewport = viewport;
        device_->begin_pass(pass);
        call.texture = gpu::TextureBinding{clear_dummy_, gpu::Filter::Linear};
        call.first_instance = 0;
        call.instance_count = 1;
        device_->draw(call);
        device_->end_pass();
        first = 1;
    }

    // With a sub-rectangle the pass has no clear colour, so that the rest of the target keeps its
    // contents.
    gpu::PassDesc pass{"storyboard pass", {target}, subrect ? std::nullopt : std::optional(clear), std::nullopt};
    pass.viewport = viewport;
    if (!widescreen) pass.scissor = four_by_three_scissor(subrect.value_or(SubRect{0, 0, width, height}));
    device_->begin_pass(pass);
    last_batches_ = 0;
    // A batch is a maximal run of included draws (draws without a texture are skipped, they are
    // not in the instance list either) sharing texture and blending; order is never changed.
    const SpriteDraw* head = nullptr;
    gpu::Texture head_texture;
    std::uint32_t run = 0;
    // Draws the pending run and moves `first` past it. Textures A, A, B, A with equal blending
    // give three batches of 2, 1 and 1 instances at offsets 0, 2 and 3. The two A runs stay apart
    // because merging them would change what covers what.
    auto flush = [&] {
        if (run == 0) return;
        // A run reaching past the written instances is left out whole, yet `first` still advances,
        // so later offsets stay right.
        if (first + run <= usable) {
            call.blend = blend_of(head->additive);
            call.texture = gpu::TextureBinding{head_texture, gpu::Filter::Linear};
            call.first_instance = first;
            call.instance_count = run;
            device_->draw(call);
            ++last_batches_;
        }
        first += run;
        run = 0;
    };
    for (const SpriteDraw& d : draws) {
        auto texture = textures_.find(d.texture);
        if (texture == textures_.end()) continue;
        // `head` is null until the first run starts, so the test of `run` has to come first.
        if (run > 0 && d.additive == head->additive && d.texture == head->texture) {
            ++run;
            continue;
        }
        flush();
        head = &d;
        head_texture = texture->second.texture;
        run = 1;
    }
    // The loop flushes a run only when a different one begins, so the last run is still pending
    // here.
    flush();
    device_->end_pass();
    apply_budget();
}

// Covers the three blend modes draw_sprites uses: Replace for the region clear and the two sprite
// modes. A mode added there belongs here too.
void SpriteRenderer::prime(gpu::Texture target) {
    for (const gpu::Blend blend : {gpu::Blend::Replace, blend_of(false), blend_of(true)}) {
        device_->prime({program_->program(), blend, {}, {}, gpu::TextureBinding{clear_dummy_, gpu::Filter::Linear}},
                       {target});
    }
}

// Evicts the least recently used textures until the total fits. With a budget of 100, a 60 last
// used in frame 3 and a 50 from frame 5, frame 7 drops the 60 and keeps the 50. If everything was
// drawn in this frame, the total stays over budget.
void SpriteRenderer::apply_budget() {
    if (tex_bytes_ <= gpu_budget_) return;
    struct Candidate {
        std::uint64_t last_used;
        const std::string* name;
        std::uint64_t bytes;
    };
    std::vector<Candidate> candidates;
    for (const auto& [name, texture] : textures_) {
        auto it = last_used_.find(name);
        // A texture not drawn so far counts as used at 0 and is among the first to go, even if it
        // was uploaded in this frame.
        const std::uint64_t used = it == last_used_.end() ? 0 : it->second;
        if (used == frame_) continue;
        candidates.push_back({used, &name, texture.bytes});
    }
    // Equal times go by name, so that every run evicts the same textures.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.last_used, *a.name) < std::tie(b.last_used, *b.name);
    });
    // Names are copied because the candidates point at the table's own keys, which erasing
    // destroys.
    std::vector<std::string> evicted;
    for (const Candidate& c : candidates) {
        if (tex_bytes_ <= gpu_budget_) break;
        tex_bytes_ -= c.bytes;
        evicted.push_back(*c.name);
    }
    for (const std::string& name : evicted) {
        auto it = textures_.find(name);
        // A borrowed texture only leaves the table; its owner destroys it.
        if (!it->second.borrowed) device_->destroy(it->second.texture);
        textures_.erase(it);
        last_used_.erase(name);
    }
}

// Returns whether the name has a texture afterwards. A name already present is left as it is, even
// if the image differs; empty images and those with too few bytes are turned down without being
// recorded as refused.
bool SpriteRenderer::upload_texture(std::string_view name, const quillon::RgbaImage& image) {
    if (device_ == nullptr) return false;
    if (textures_.contains(name)) return true;
    const std::uint64_t bytes = std::uint64_t{image.width} * image.height * 4;
    if (image.empty() || image.rgba.size() < bytes) return false;
    // Written as a subtraction so that the sum cannot overflow; the first test ensures that
    // `bytes` does not exceed the ceiling, so the subtraction cannot wrap either.
    if (auto ceiling = hard_ceiling(); ceiling && (bytes > *ceiling || tex_bytes_ > *ceiling - bytes)) {
        refused_.emplace(name);
        if (refusal_logged_.emplace(name).second)
            lumo::log::warn(renderer_log_target, "贴图超出显存上限, 暂不上传: {} ({}x{}, 已用 {} 字节, 上限 {} 字节)", name,
                            image.width, image.height, tex_bytes_, *ceiling);
        return false;
    }
    auto texture = device_->create_texture({std::string(name), image.width, image.height});
    if (!texture) {
        if (refusal_logged_.emplace(name).second)
            lumo::log::error(renderer_log_target, "贴图创建失败: {}", texture.error().message());
        refused_.emplace(name);
        return false;
    }
    // An opaque image is its own premultiplied form: written as it is, without a copy.
    const std::span<const std::uint8_t> pixels(image.rgba.data(), bytes);
    if (opaque(pixels)) {
        write_rgba_texture(*device_, *texture, image.width, image.height, pixels);
    } else {
        std::vector<std::uint8_t> premultiplied(pixels.begin(), pixels.end());
        premultiply(premultiplied);
        write_rgba_texture(*device_, *texture, image.width, image.height, premultiplied);
    }
    // Counts the same figure that is stored in the entry, which is what eviction later subtracts;
    // the two must stay equal.
    tex_bytes_ += bytes;
    textures_.emplace(std::string(name), SpriteTexture{image.width, image.height, bytes, *texture});
    return true;
}

// Uploads in preload order on the calling thread and returns how many textures it added. It ends
// early at the budget or the deadline, both checked before each name, so an image already being
// waited for can still overrun the deadline. Without a deadline only the budget or the end of the
// list stops it.
std::size_t SpriteRenderer::preload_storyboard(TextureStore& store,
                                               std::span<const tarnwick::storyboard::SpriteTimeline> sprites,
                                               std::optional<std::chrono::steady_clock::time_point> deadline,
                                               PreloadHeadStart* head_start) {
    // What is still decoding when the walk stops is abandoned, not waited for: no decode that
    // will never be uploaded holds the load past its deadline.
    std::optional<PreloadHeadStart> own;
    PreloadHeadStart& head = head_start != nullptr ? *head_start : own.emplace(sprites);
    const auto& order = head.order_;
    TexturePrefetch& prefetch = head.prefetch_;
    PreloadWalk ahead(sprites, order);
    // Skips the names the head start already went through: they are in its window, or were cached
    // and needed no decode.
    for (std::uint64_t i = 0; i < head.walked_ && !ahead.done(); ++i) ahead.advance();

    std::size_t uploaded = 0;
    for (PreloadWalk at(sprites, order); !at.done(); at.advance()) {
        const std::string name = at.name();
        if (textures_.contains(name)) continue;
        // Stops at the budget rather than the hard ceiling, as anything above it would soon be
        // evicted. The last upload may cross it: at 90 of 100 a texture of 30 still goes in, and
        // the next name ends the walk.
        if (tex_bytes_ >= gpu_budget_) return uploaded;
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return uploaded;

        // The decodes of the next names the walk will load start now, this one's first, so that
        // they run while this thread waits for this one and uploads it.
        if (ahead.position() < at.position()) ahead = at;
        // The look-ahead can fall behind when names already uploaded are skipped above; it was
        // moved up to this name first, which also keeps the distance inside decode_ahead from
        // wrapping.
        decode_ahead(ahead, at.position(), prefetch, store, textures_);

        std::optional<TexturePtr> prefetched = prefetch.take(store, name);
        // Nothing is prefetched for a name the store had cached or the window had no room for, so
        // those load directly. A failed decode may throw out of take.
        TexturePtr image = prefetched ? std::move(*prefetched) : store.load(name);
        if (!image) continue;
        if (!upload_texture(name, *image)) continue;
        // Without a limit no texture is evicted, so eviction cannot call for a second upload from
        // the store's decoded image.
        if (gpu_budget_ == no_budget_limit) store.take_decoded(name);
        ++uploaded;
    }
    return uploaded;
}

} // namespace sablemere::render
