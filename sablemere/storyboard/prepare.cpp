/*
 * Turns a parsed storyboard into the bundle that the layer runs from. The video is probed first,
 * then the flags and samples are read from the model, and last the model is moved into the
 * timeline compiler, so anything else needed from it must be read before that. The texture store
 * gets its CPU budget just before it moves into the result.
 */
#include "sablemere/storyboard/prepare.hpp"

#include "platform/sys/utf8.hpp"
#include "sablemere/render/budget.hpp"

#include <algorithm>

namespace sablemere::storyboard {

using tarnwick::storyboard::SpriteLayer;
using tarnwick::storyboard::StoryboardElement;

std::string storyboard_name_key(std::string_view name) {
    return lumo::utf8::to_lower(render::storyboard_texture_name(name));
}

PreparedStoryboard prepare(tarnwick::storyboard::Storyboard storyboard, std::optional<VideoInfo> video,
                           std::optional<std::string_view> background,
                           const std::optional<std::filesystem::path>& ffprobe, render::TextureStore store) {
    // A failed probe does not fail the load: the video stays in the result, and a size still at
    // zero disables it.
    if (video) probe_video(*video, ffprobe.value_or("ffprobe"));

    PreparedStoryboard out;
    if (background) {
        // Both sides go through the same key, so "BG\Sky.JPG" in a script matches a background
        // given as "bg/sky.jpg".
        const std::string key = storyboard_name_key(*background);
        out.background_in_storyboard =
            std::any_of(storyboard.elements.begin(), storyboard.elements.end(), [&](const StoryboardElement& e) {
                return e.layer == SpriteLayer::Background && storyboard_name_key(e.path) == key;
            });
    }
    out.has_overlay = std::any_of(storyboard.elements.begin(), storyboard.elements.end(),
                                  [](const StoryboardElement& e) { return e.layer == SpriteLayer::Overlay; });
    out.video_only = storyboard.elements.empty() && !storyboard.videos.empty();
    out.use_skin_sprites = storyboard.use_skin_sprites;
    out.samples = storyboard.samples;
    out.timelines = tarnwick::storyboard::compile_timelines(std::move(storyboard));
    store.set_cpu_budget(render::cpu_budget_from_env());
    out.store = std::move(store);
    out.video = std::move(video);
    return out;
}

} // namespace sablemere::storyboard
