/*
 * Settles opacity before size, so a moment when nothing shows returns early and the scale is
 * computed only for a visible video with nonzero dimensions.
 */
#include "sablemere/storyboard/video_quad.hpp"

#include <algorithm>

namespace sablemere::storyboard {

std::optional<VideoQuad> video_quad(const VideoInfo& video, double t, std::uint32_t slot_width,
                                    std::uint32_t slot_height, bool full_width) {
    if (video.width == 0 || video.height == 0) return std::nullopt;
    const double s = video.start_ms, d = video.duration_ms;
    if (t < s) return std::nullopt;
    double a = std::min((t - s) / video_fade_ms, 1.0);
    if (d > 0) {
        if (t > s + d) return std::nullopt;
        // The lower ramp wins, so a clip under 1000 ms never turns opaque: one of 600 ms peaks at
        // 300 / 500 = 0.6.
        a = std::min(a, std::max((s + d - t) / video_fade_ms, 0.0));
    }
    if (a <= 0.001) return std::nullopt;

    // A 1280 × 720 slot gives 1280 * 480 / 720 = 853.3 units; a zero height divides as 1.
    const float base_width = full_width ? static_cast<float>(slot_width) * 480.0f /
                                              static_cast<float>(std::max<std::uint32_t>(slot_height, 1))
                                        : 640.0f;
    // The larger ratio leaves no gap on either axis: 640 × 480 over 853.3 units scales by 1.333 to
    // 853.3 × 640, overflowing in height.
    const float k = std::max(base_width / static_cast<float>(video.width), 480.0f / static_cast<float>(video.height));
    return VideoQuad{.width = static_cast<float>(video.width) * k,
                     .height = static_cast<float>(video.height) * k,
                     .alpha = static_cast<float>(a)};
}

} // namespace sablemere::storyboard
