// The sprite renderer's video frames and registered textures: the direct upload that rewrites
// one texture in place, and the upscaled path through a staging texture into the upscaler's
// output, bound under the video's name whenever that output is made anew.

#include "platform/sys/log.hpp"
#include "sablemere/render/renderer.hpp"
#include "sablemere/render/upscaler.hpp"
#include "sablemere/render/video_upscale.hpp"

#include <algorithm>
#include <iterator>
#include <string>

namespace sablemere::render {

// The table entry goes last because its key and its texture handle are both read through the
// iterator, which erasing invalidates. The subtraction is clamped so that the unsigned total stops
// at zero instead of wrapping.
void SpriteRenderer::remove_texture(TextureTable::iterator it) {
    tex_bytes_ -= std::min(tex_bytes_, it->second.bytes);
    last_used_.erase(it->first);
    if (!it->second.borrowed) device_->destroy(it->second.texture);
    textures_.erase(it);
}

// Erasing from an unordered map invalidates only the erased iterator, so the successor is taken
// before the entry may go.
void SpriteRenderer::drop_borrowed_textures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        auto next = std::next(it);
        if (it->second.borrowed) remove_texture(it);
        it = next;
    }
}

void SpriteRenderer::insert_texture(std::string_view name, lumo::gpu::Texture texture, std::uint32_t width,
                                    std::uint32_t height) {
    if (device_ == nullptr) return;
    // Removing the old entry first takes its bytes out of the total, so registering a name again
    // never counts it twice. Borrowed textures count towards tex_bytes like owned ones, although
    // this renderer never destroys them.
    if (auto it = textures_.find(name); it != textures_.end()) remove_texture(it);
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    tex_bytes_ += bytes;
    textures_.emplace(std::string(name), SpriteTexture{.width = width,
                                                       .height = height,
                                                       .bytes = bytes,
                                                       .texture = texture,
                                                       .video_direct = false,
                                                       .borrowed = true});
}

void SpriteRenderer::upload_video_frame(std::string_view name, std::uint32_t width, std::uint32_t height,
                                        std::span<const std::uint8_t> rgba) {
    // A longer buffer is accepted and its tail ignored. The product is widened to 64 bits before
    // multiplying, so a large size cannot wrap and pass the length test.
    if (device_ == nullptr || width == 0 || height == 0 || rgba.size() < std::uint64_t{width} * height * 4) return;
    // False from the upscaled path means nothing was bound for this frame, and the same pixels
    // then take the direct path, so a failing upscaler still leaves the video showing.
    if (upscaler_ && upload_video_upscaled(name, width, height, rgba)) return;
    upload_video_direct(name, width, height, rgba);
}

bool SpriteRenderer::upload_video_upscaled(std::string_view name, std::uint32_t width, std::uint32_t height,
                                           std::span<const std::uint8_t> rgba) {
    const auto target = video_upscale_target(width, height, video_target_width_, device_->max_texture_size());
    if (!target) return false;
    const auto [tw, th] = *target;
    // Logged once per configuration, since set_video_upscale clears the flag.
    if (!video_upscale_logged_) {
        video_upscale_logged_ = true;
        lumo::log::info(renderer_log_target, "[video-upscale] Some({}): {}x{} → {}x{}", quillon::to_string(upscaler_->mode()),
                        width, height, tw, th);
    }

    // The staging texture is kept while the frame size holds. On a change the new one is created
    // before the old is destroyed, so a failed creation leaves the old texture with its matching
    // recorded size.
    if (!video_staging_ || staging_width_ != width || staging_height_ != height) {
        auto staging = device_->create_texture({"video upscale staging", width, height});
        if (!staging) {
            if (!upscale_failure_logged_) {
                upscale_failure_logged_ = true;
                lumo::log::error(renderer_log_target, "[video-upscale] 暂存贴图创建失败: {}", staging.error().message());
            }
            return false;
        }
        if (video_staging_) device_->destroy(video_staging_);
        video_staging_ = *staging;
        staging_width_ = width;
        staging_height_ = height;
    }
    // As decoded: the upscaler carries alpha through, and video frames are opaque.
    write_rgba_texture(*device_, video_staging_, width, height, rgba);

    auto output = upscaler_->run(video_staging_, tw, th);
    if (!output) {
        if (!upscale_failure_logged_) {
            upscale_failure_logged_ = true;
            lumo::log::error(renderer_log_target, "[video-upscale] 放大失败, 改为直接上传: {}", output.error().message());
        }
        return false;
    }
    const std::uint64_t generation = upscaler_->output_generation();
    // An unchanged generation means the table already names the output just written, so nothing
    // needs binding. The name is checked too because its entry may have been removed since, and
    // then it must be registered again.
    if (generation == video_output_generation_ && textures_.contains(name)) return true;
    video_output_generation_ = generation;
    insert_texture(name, output->texture, output->width, output->height);
    return true;
}

void SpriteRenderer::upload_video_direct(std::string_view name, std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgba) {
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    if (auto it = textures_.find(name); it != textures_.end()) {
        const SpriteTexture& entry = it->second;
        // Only a texture this path made, at exactly this size, may be rewritten. Anything else
        // under the name, such as the upscaler's borrowed output, is removed first, because
        // upload_texture leaves an existing name unchanged.
        if (entry.video_direct && entry.width == width && entry.height == height) {
            // The rewrite skips the premultiplication of the first upload, which makes no
            // difference to opaque frames.
            write_rgba_texture(*device_, entry.texture, width, height, rgba.first(static_cast<std::size_t>(bytes)));
            return;
        }
        remove_texture(it);
    }
    quillon::RgbaImage image{{rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(bytes)}, width, height};
    // After a refusal the name has no entry at all, since the old one is already gone; the next
    // frame tries again.
    if (!upload_texture(name, image)) return;
    textures_.find(name)->second.video_direct = true;
}

void SpriteRenderer::set_video_upscale(quillon::UpscaleMode mode, std::uint32_t slot_width, std::uint32_t slot_height) {
    video_target_width_ = slot_width;
    video_slot_height_ = slot_height;
    video_upscale_logged_ = false;
    upscale_failure_logged_ = false;
    // The largest value stands for no generation bound yet, so the next upscaled frame registers
    // its output even when the upscaler itself is kept.
    video_output_generation_ = std::numeric_limits<std::uint64_t>::max();
    // A change of slot size alone keeps the upscaler; the new width takes effect through
    // video_target_width_ on the next frame.
    const bool keep = mode.kind != quillon::UpscaleMode::Kind::Off && upscaler_ &&
                      quillon::same_upscaler(upscaler_->mode(), mode);
    if (!keep) {
        // Entries bound to the old upscaler's output would name a released texture.
        drop_borrowed_textures();
        upscaler_.reset();
        if (mode.kind != quillon::UpscaleMode::Kind::Off && device_ != nullptr)
            upscaler_ = std::make_unique<Upscaler>(*device_, mode);
    }
    lumo::log::info(renderer_log_target, "[video-upscale] 配置: {} → 槽位 {}x{}", quillon::to_string(mode), slot_width,
                    slot_height);
}

} // namespace sablemere::render
