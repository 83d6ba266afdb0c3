/*
 * Turns a compiled storyboard into lists of sprite draws and paints them into two regions of the
 * gameplay atlas. A redraw opens a renderer frame, lets the video upload what is due, builds the
 * main and overlay lists, then draws them into their regions. Building a list evaluates the
 * sprites at t and loads missing textures on the way, so it changes the texture table that the
 * drawing reads afterwards. Sprites and video share one renderer, which video frames reach through
 * a short-lived sink.
 */
#include "sablemere/storyboard/layer.hpp"

#include "platform/sys/log.hpp"
#include "platform/sys/utf8.hpp"
#include "quillon/render/renderer.hpp"
#include "sablemere/render/budget.hpp"
#include "sablemere/storyboard/video_quad.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace sablemere::storyboard {

namespace sb = tarnwick::storyboard;

namespace {

// Any value that is valid UTF-8 turns the trace on, even "0" or an empty one. The variable is read
// again for each sprite about to be drawn.
bool draw_trace_enabled() {
    const char* value = std::getenv("SB_DEBUG_DRAWS");
    return value != nullptr && lumo::utf8::is_valid(value);
}

std::uint32_t saturate_u32(float v) {
    // Written as a negated test so that NaN lands here along with zero and the negatives.
    if (!(v > 0)) return 0;
    // This is the largest float below 2^32, so whatever passes the test fits the cast, which would
    // be undefined out of range.
    if (v > 4294967040.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// f32 to i64: NaN gives 0, out of range the nearest end.
std::int64_t saturate_i64(float v) {
    if (std::isnan(v)) return 0;
    // The bound is 2^63, one more than the largest i64, which a float cannot hold exactly; hence
    // >= here. The lower end, -2^63, is itself a valid i64, so that test is strict.
    if (v >= 9223372036854775808.0f) return std::numeric_limits<std::int64_t>::max();
    if (v < -9223372036854775808.0f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// The layer's video frames go to its sprite renderer.
class RendererSink final : public VideoFrameSink {
public:
    // Built for a single call and not stored: the layer can be moved, and a sink kept inside it
    // would still refer to the old layer's renderer.
    explicit RendererSink(render::SpriteRenderer& renderer) : renderer_(renderer) {}
    void upload_video_frame(std::string_view name, std::uint32_t width, std::uint32_t height,
                            std::span<const std::uint8_t> rgba) override {
        renderer_.upload_video_frame(name, width, height, rgba);
    }

private:
    render::SpriteRenderer& renderer_;
};

} // namespace

std::array<float, 2> origin_anchor(sb::StoryboardOrigin origin) {
    switch (origin) {
    case sb::StoryboardOrigin::TopLeft: return {0, 0};
    case sb::StoryboardOrigin::Centre: return {0.5f, 0.5f};
    case sb::StoryboardOrigin::CentreLeft: return {0, 0.5f};
    case sb::StoryboardOrigin::CentreRight: return {1, 0.5f};
    case sb::StoryboardOrigin::TopCentre: return {0.5f, 0};
    case sb::StoryboardOrigin::TopRight: return {1, 0};
    case sb::StoryboardOrigin::BottomLeft: return {0, 1};
    case sb::StoryboardOrigin::BottomCentre: return {0.5f, 1};
    case sb::StoryboardOrigin::BottomRight: return {1, 1};
    // A custom origin is drawn from the centre, as is a value outside the enum, which falls
    // through to the last return.
    case sb::StoryboardOrigin::Custom: return {0.5f, 0.5f};
    }
    return {0.5f, 0.5f};
}

// With 4 frames, a delay of 100 and a start of 1000, t = 1650 gives raw frame 6: LoopOnce holds
// frame 3, otherwise 6 % 4 shows frame 2. A frame count of zero is treated as one, which keeps the
// remainder defined.
std::uint32_t animation_frame_index(const sb::SpriteTimeline& sprite, float t) {
    const std::int64_t n = std::max<std::uint32_t>(sprite.frame_count, 1);
    if (!(sprite.frame_delay > 0)) return 0;
    // A very small delay can push the quotient past i64 or to infinity, so it is saturated rather
    // than cast.
    const std::int64_t raw = saturate_i64(std::floor(std::max(t - sprite.anim_start, 0.0f) / sprite.frame_delay));
    if (sprite.loop_type == sb::LoopType::LoopOnce) return static_cast<std::uint32_t>(std::clamp<std::int64_t>(raw, 0, n - 1));
    const std::int64_t wrapped = raw % n;
    return static_cast<std::uint32_t>(wrapped < 0 ? wrapped + n : wrapped);
}

// Edges are truncated one by one before subtracting: x from 10.6 to 20.4 gives x0 = 10 and width
// 10. Reversed edges give a size of 0, where unsigned subtraction would wrap to a huge one.
render::SubRect region_subrect(const quillon::AtlasRegion& r) {
    const std::uint32_t x0 = saturate_u32(r.x0), y0 = saturate_u32(r.y0);
    const std::uint32_t x1 = saturate_u32(r.x1), y1 = saturate_u32(r.y1);
    return {x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
}

lumo::Result<StoryboardLayer> StoryboardLayer::create(PreparedStoryboard prepared, lumo::gpu::Device& device,
                                                      std::uint32_t slot_width, std::uint32_t slot_height,
                                                      std::shared_ptr<render::SpriteProgram> program,
                                                      VideoClock& clock) {
    auto renderer = render::SpriteRenderer::create(device, std::move(program));
    if (!renderer) return std::unexpected(std::move(renderer.error()));
    // Set before the layer is built, so the budget already holds at the first texture upload.
    renderer->set_gpu_budget(render::gpu_budget_from_env());
    return StoryboardLayer(std::move(prepared), std::move(*renderer), slot_width, slot_height, clock);
}

StoryboardLayer::StoryboardLayer(PreparedStoryboard prepared, render::SpriteRenderer renderer,
                                 std::uint32_t slot_width, std::uint32_t slot_height, VideoClock& clock)
    : timelines_(std::move(prepared.timelines)),
      store_(std::move(prepared.store)),
      renderer_(std::move(renderer)),
      video_(std::move(prepared.video), clock),
      slot_width_(slot_width),
      slot_height_(slot_height),
      has_overlay_(prepared.has_overlay),
      video_only_(prepared.video_only) {
    // The renderer process has played the samples from its own copy.
    timelines_.samples.clear();
    // Clearing alone would keep the vector's capacity allocated.
    timelines_.samples.shrink_to_fit();
    // Runs parallel to timelines_.sprites: append_sprite uses one index for both, so the sprite
    // list must keep its length and order from here on.
    still_names_.reserve(timelines_.sprites.size());
    for (const sb::SpriteTimeline& sprite : timelines_.sprites)
        still_names_.push_back(sprite.loop_type ? std::string() : render::storyboard_texture_name(sprite.name));
}

// Looks in the texture table first, then loads from the store and uploads. The pointer belongs to
// the renderer's table. Null means there is nothing to draw for this name, and the caller skips
// the sprite.
const render::SpriteTexture* StoryboardLayer::resolve(const std::string& name) {
    if (const render::SpriteTexture* found = renderer_.find(name)) return found;
    // Refused by the ceiling in this redraw: not worth decoding again until the next one.
    if (renderer_.refused_this_frame(name)) return nullptr;
    render::TexturePtr image = store_.load(name);
    if (!image) return nullptr;
    renderer_.upload_texture(name, *image);
    // With no GPU limit the decoded image is taken out of the store after its upload. Under a
    // limit it is left there, at hand should the texture have to be uploaded again.
    if (renderer_.gpu_budget() == render::no_budget_limit) store_.take_decoded(name);
    // Looked up again because the upload may have been refused; then this gives null.
    return renderer_.find(name);
}

void StoryboardLayer::append_sprite(std::size_t index, float t, std::vector<render::SpriteDraw>& out) {
    const sb::SpriteTimeline& sprite = timelines_.sprites[index];
    const std::optional<sb::SpriteState> state = sprite.state_at(t);
    // Tested before the texture is resolved, so a sprite that is inactive or all but transparent
    // costs no decode or upload. The negated comparison also drops a NaN alpha.
    if (!state || !(state->alpha > 0.002f)) return;
    // An animation's name depends on the frame shown at t, so it is formed on each call; a still
    // sprite reuses the one made in the constructor.
    std::string name = sprite.loop_type
                           ? render::storyboard_texture_name(
                                 render::animation_frame_name(sprite.name, animation_frame_index(sprite, t)))
                           : still_names_[index];
    const render::SpriteTexture* texture = resolve(name);
    if (texture == nullptr) return;
    const float tw = static_cast<float>(texture->width), th = static_cast<float>(texture->height);
    if (draw_trace_enabled())
        fmt::print(stderr,
                   "[sb-draw] {} pos=({:.0f},{:.0f}) size=({:.0f}x{:.0f}) rot={:.2f} color=({:.2f},{:.2f},{:.2f},{:.2f}) "
                   "add={} dim={:.2f}\n",
                   name, state->x, state->y, tw * state->scale_x, th * state->scale_y, state->rotation,
                   state->colour[0], state->colour[1], state->colour[2], state->alpha, state->additive, dim);
    render::SpriteDraw draw;
    // The name is moved out here, so the trace above has to come first.
    draw.texture = std::move(name);
    draw.instance.pos = {state->x, state->y};
    draw.instance.size = {tw * state->scale_x, th * state->scale_y};
    draw.instance.anchor = origin_anchor(sprite.origin);
    draw.instance.rotation = state->rotation;
    // Dim darkens the colour and leaves alpha alone: at dim 0.5 a white sprite becomes mid grey
    // and covers as much as before.
    draw.instance.color = {state->colour[0] * dim, state->colour[1] * dim, state->colour[2] * dim, state->alpha};
    draw.instance.flip = {state->flip_h ? 1.0f : 0.0f, state->flip_v ? 1.0f : 0.0f};
    draw.dim = dim;
    draw.additive = state->additive;
    out.push_back(std::move(draw));
}

std::optional<render::SpriteDraw> StoryboardLayer::video_draw(float t) const {
    // Loads nothing itself. The frame must already have been uploaded under its reserved name,
    // which is why draw steps the video before building the lists.
    if (!video_.video_enabled || !video_.has_video() || renderer_.find(video_texture_name) == nullptr) return std::nullopt;
    const auto quad = video_quad(video_.video, t, slot_width_, slot_height_, widescreen());
    if (!quad) return std::nullopt;
    render::SpriteDraw draw;
    draw.texture = video_texture_name;
    draw.instance.pos = {320, 240};
    draw.instance.size = {quad->width, quad->height};
    draw.instance.anchor = {0.5f, 0.5f};
    draw.instance.color = {dim, dim, dim, quad->alpha};
    draw.dim = dim;
    return draw;
}

std::vector<render::SpriteDraw> StoryboardLayer::main_draws(float t) {
    std::vector<render::SpriteDraw> draws;
    // Under every sprite, and shown whether or not the sprites are.
    if (auto video = video_draw(t)) draws.push_back(std::move(*video));
    if (!sprites_enabled) return draws;
    // Pass and Fail are alternatives: while passing, Fail sprites are left out, otherwise Pass
    // sprites are. Filtering keeps the order of the sprite list, which is the drawing order.
    const sb::SpriteLayer hidden = passing ? sb::SpriteLayer::Fail : sb::SpriteLayer::Pass;
    for (std::size_t i = 0; i < timelines_.sprites.size(); ++i) {
        const sb::SpriteLayer layer = timelines_.sprites[i].layer;
        if (layer == sb::SpriteLayer::Overlay || layer == hidden) continue;
        append_sprite(i, t, draws);
    }
    return draws;
}

std::vector<render::SpriteDraw> StoryboardLayer::overlay_draws(float t) {
    std::vector<render::SpriteDraw> draws;
    if (!sprites_enabled) return draws;
    for (std::size_t i = 0; i < timelines_.sprites.size(); ++i) {
        if (timelines_.sprites[i].layer == sb::SpriteLayer::Overlay) append_sprite(i, t, draws);
    }
    return draws;
}

// The pass number must be 0 (main) or 1 (overlay): it picks both the logged-once flag and the
// batch counter, and has to agree with kind.
void StoryboardLayer::draw_pass(quillon::AtlasKeyKind kind, std::size_t pass, std::vector<render::SpriteDraw>& draws,
                                lumo::gpu::Texture target, const quillon::TextureAtlas& atlas) {
    const quillon::AtlasRegion* region = atlas.region(quillon::AtlasKey::of(kind));
    if (region == nullptr) {
        if (!missing_region_logged_[pass]) {
            missing_region_logged_[pass] = true;
            lumo::log::error(layer_log_target, "图集缺少故事板区域 {}, 跳过该层绘制",
                             kind == quillon::AtlasKeyKind::Storyboard ? "Storyboard" : "StoryboardForeground");
        }
        return;
    }
    renderer_.draw_sprites(target, slot_width_, slot_height_, widescreen(), draws, {0, 0, 0, 0},
                           region_subrect(*region));
    (pass == 0 ? main_batches_ : overlay_batches_) = renderer_.last_batches();
}

void StoryboardLayer::step_video(double t) {
    RendererSink sink(renderer_);
    video_.step(t, sink);
}

void StoryboardLayer::prewarm_video(double position_ms, VideoClock::Instant deadline) {
    RendererSink sink(renderer_);
    video_.prewarm(position_ms, deadline, sink);
}

void StoryboardLayer::reset_video() { video_.reset(); }

void StoryboardLayer::set_upscale(quillon::UpscaleMode mode, std::uint32_t slot_width, std::uint32_t slot_height) {
    // The mode goes in before the kept frame is uploaded again, so that this upload already
    // follows it.
    renderer_.set_video_upscale(mode, slot_width, slot_height);
    RendererSink sink(renderer_);
    video_.reupload(sink);
}

bool StoryboardLayer::take_external_frame(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    RendererSink sink(renderer_);
    return video_.take_external_frame(width, height, rgba, sink);
}

void StoryboardLayer::draw(float t, quillon::Renderer& gpu, const quillon::TextureAtlas& atlas) {
    // Comes before any texture is resolved, because refusals are remembered per redraw.
    renderer_.begin_frame();
    step_video(t);
    // Both lists first, so that the main pass's eviction spares what the overlay draws too.
    std::vector<render::SpriteDraw> main = main_draws(t);
    std::vector<render::SpriteDraw> overlay;
    if (has_overlay_) {
        overlay = overlay_draws(t);
        renderer_.mark_drawn(overlay);
    }
    // Fetched once, after both lists are built, so the two passes draw into the same texture.
    const lumo::gpu::Texture target = gpu.atlas();
    draw_pass(quillon::AtlasKeyKind::Storyboard, 0, main, target, atlas);
    if (has_overlay_) draw_pass(quillon::AtlasKeyKind::StoryboardForeground, 1, overlay, target, atlas);
}

} // namespace sablemere::storyboard
