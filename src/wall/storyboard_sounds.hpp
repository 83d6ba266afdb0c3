#pragma once
// The storyboard's sample events as sounds ready to play, decoded once when the render state is
// built.

#include "src/wall/map_source.hpp"
#include "src/wall/render_session.hpp"
#include "tarnwick/storyboard/model.hpp"

#include <span>
#include <vector>

namespace lumo::wall {

// Every sample whose file the set holds and decodes, sorted stably by its start cut to a whole
// millisecond (NaN as 0). A missing or undecodable file is left out without a word; a name that
// is absolute or climbs out of the set's folder is never read.
std::vector<StoryboardSound> decode_storyboard_sounds(std::span<const tarnwick::storyboard::StoryboardSample> samples,
                                                      const MapSource& source);

} // namespace lumo::wall
