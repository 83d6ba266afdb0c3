#pragma once
// The size a video frame is enlarged to on the GPU: the width of the video's slot, the height
// keeping the frame's aspect. Both sides are held to the device's largest texture side, since
// a frame one pixel wide would otherwise ask for millions of rows.

#include <cstdint>
#include <optional>
#include <utility>

namespace sablemere::render {

// None when the frame is not enlarged at all (no slot width, or an empty frame): it goes up as
// it is.
std::optional<std::pair<std::uint32_t, std::uint32_t>> video_upscale_target(std::uint32_t width, std::uint32_t height,
                                                                            std::uint32_t slot_width,
                                                                            std::uint32_t max_side);

} // namespace sablemere::render
