#pragma once
// The request to play one beatmap: the input, the difficulty, and the playback and drawing
// options of the play. Member initialisers hold the values that a line leaving a field out gets.

#include "src/protocol/upscale_defaults.hpp"
#include "src/protocol/vfile.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

struct LoadCommand {
    // Without a manifest an .osz archive or a file of the set's folder; with one, the .osu file.
    std::string path;
    std::optional<std::string> diff = std::nullopt;  // none or empty picks the first difficulty
    bool fail = false;
    float speed = 1.0f;
    float start = 0.0f;  // milliseconds
    bool loop_playback = true;
    std::optional<std::vector<VFile>> manifest = std::nullopt;
    std::optional<std::string> skin = std::nullopt;  // none is the built-in skin
    bool force_colours = false;
    bool hidden = false;
    std::uint32_t mods = 0;
    bool storyboard = true;
    bool video = true;
    bool beatmap_hitsounds = true;
    std::string upscale = default_upscale();
    std::optional<std::vector<std::int32_t>> monitor = std::nullopt;  // x, y, width, height
    std::string upscale_quality = default_upscale_quality();

    bool operator==(const LoadCommand&) const = default;
};

} // namespace lumo
