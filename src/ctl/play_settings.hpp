#pragma once
// What every `load` takes from the settings, with the skin and the monitor resolved: shared by
// the tracks of the library and the beatmap saved by its path.

#include "src/protocol/command.hpp"
#include "src/settings/settings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo::ctl {

class App;

struct PlaySettings {
    bool fail = false;
    float speed = 1.0f;
    bool loop_playback = false;
    std::optional<std::string> skin;  // the folder, as text
    bool force_colours = false;
    bool hidden = false;
    bool storyboard = true;
    bool beatmap_hitsounds = true;
    std::string upscale;
    std::optional<std::vector<std::int32_t>> monitor;
    std::string upscale_quality;
};

// What a load plays.
struct LoadTarget {
    std::string path;
    std::optional<std::string> diff;
    std::optional<std::vector<VFile>> manifest;
    std::uint32_t mods = 0;
    float start = 0.0f;  // milliseconds; below 0 or not finite starts at 0
};

// The settings read under the settings lock, the monitor looked up and the skin resolved after
// it is released.
PlaySettings read_play_settings(App& app);

// The `load` command: `video` follows `storyboard`.
Command::Load load_command(const PlaySettings& settings, LoadTarget target);

} // namespace lumo::ctl
