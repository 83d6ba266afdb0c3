#pragma once
// What one load works from: the `load` command without the fields the handler has already
// taken (the monitor rectangle) or that the renderer has no use for (fail).

#include "src/protocol/load_command.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo::wall {

struct LoadRequest {
    std::string path;
    std::string upscale;
    std::string upscale_quality;
    std::optional<std::string> diff;
    std::optional<std::vector<VFile>> manifest;
    std::optional<std::string> skin;
    float speed = 1.0f;
    float start = 0.0f;
    std::uint32_t mods = 0;
    bool loop_playback = true;
    bool force_colours = false;
    bool hidden = false;
    bool storyboard = true;
    bool video = true;
    bool beatmap_hitsounds = true;

    static LoadRequest from(const LoadCommand& c) {
        return LoadRequest{c.path,  c.upscale, c.upscale_quality, c.diff,          c.manifest,
                           c.skin,  c.speed,   c.start,           c.mods,          c.loop_playback,
                           c.force_colours, c.hidden, c.storyboard, c.video, c.beatmap_hitsounds};
    }
};

} // namespace lumo::wall
