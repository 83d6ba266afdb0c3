#pragma once
// The loaded set's storyboard, read the way its files are reached: from the beatmap's folder, or
// through the list of a set that has no folder of its own.

#include "sablemere/storyboard/prepare.hpp"
#include "src/wall/map_source.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumo::wall {

struct SetStoryboard {
    std::optional<sablemere::storyboard::PreparedStoryboard> prepared;  // none: no storyboard
    bool shared_osb = false;  // a list set whose .osb script was read
};

// None when the scripts cannot be read or hold nothing to draw or play.
SetStoryboard load_set_storyboard(const MapSource& source, std::optional<std::string_view> background,
                                  const std::optional<std::filesystem::path>& ffprobe);

// The word the load's log line gives it: "none", "active", or "active(含共享 .osb,零拷贝)".
std::string_view storyboard_state_text(const SetStoryboard& storyboard, const MapSource& source);

} // namespace lumo::wall
