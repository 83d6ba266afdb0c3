#pragma once
// Reads one storyboard script (an .osb file, or a whole .osu file whose Events section holds
// the beatmap's own storyboard) into a Storyboard. The reader never fails: lines it cannot use
// are skipped.

#include "tarnwick/storyboard/limits.hpp"
#include "tarnwick/storyboard/model.hpp"

#include <string_view>

namespace tarnwick::storyboard {

Storyboard parse_text(std::string_view text, const Limits& limits = {});

} // namespace tarnwick::storyboard
