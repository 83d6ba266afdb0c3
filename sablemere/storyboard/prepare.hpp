#pragma once
// A parsed storyboard made ready for the layer: its video probed, the flags the renderer and
// the layer read, its sprites compiled, its texture store given its CPU budget.

#include "sablemere/render/texture.hpp"
#include "sablemere/storyboard/video_probe.hpp"
#include "tarnwick/storyboard/model.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere::storyboard {

struct PreparedStoryboard {
    tarnwick::storyboard::CompiledStoryboard timelines;
    std::vector<tarnwick::storyboard::StoryboardSample> samples; // played by the renderer
    render::TextureStore store;
    std::optional<VideoInfo> video;
    bool has_overlay = false;              // some element is on the Overlay layer
    bool background_in_storyboard = false; // a Background-layer element shows the beatmap's background
    bool video_only = false;               // no elements, at least one video event
    bool use_skin_sprites = false;
};

// The key names are compared by: trimmed, unquoted, "\" as "/", Unicode lower case.
std::string storyboard_name_key(std::string_view name);

// Probes the video (when there is one) with `ffprobe`, or "ffprobe" on PATH without one.
PreparedStoryboard prepare(tarnwick::storyboard::Storyboard storyboard, std::optional<VideoInfo> video,
                           std::optional<std::string_view> background,
                           const std::optional<std::filesystem::path>& ffprobe, render::TextureStore store);

} // namespace sablemere::storyboard
