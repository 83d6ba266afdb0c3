#pragma once
// The video's quad in the storyboard's 640 × 480 space: centred, cover fit over the 4:3 area
// (or the slot's full width when the storyboard is widescreen or only a video), faded in over
// the first 500 ms and out over the last 500 ms of the video.

#include "sablemere/storyboard/video_probe.hpp"

#include <cstdint>
#include <optional>

namespace sablemere::storyboard {

inline constexpr double video_fade_ms = 500;

struct VideoQuad {
    float width = 0;  // size in storyboard units; the centre is (320, 240)
    float height = 0;
    float alpha = 0;
    friend bool operator==(const VideoQuad&, const VideoQuad&) = default;
};

// None before the start, after the end (when the duration is known), while nearly transparent,
// or for a video without a size.
std::optional<VideoQuad> video_quad(const VideoInfo& video, double t, std::uint32_t slot_width,
                                    std::uint32_t slot_height, bool full_width);

} // namespace sablemere::storyboard
