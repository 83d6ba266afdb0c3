/*
 * Copies a centred window of the wanted aspect out of an RGBA image, shortening one side and
 * leaving the other whole.
 */
#include "quillon/lib/crop_to_aspect.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillon {

RgbaImage crop_to_aspect(RgbaImage image, float aspect) {
    if (!std::isfinite(aspect) || aspect <= 0.0f || image.empty()) return image;
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    const float ratio = static_cast<float>(w) / static_cast<float>(h);
    if (std::fabs(ratio - aspect) < 0.001f) return image;

    std::uint32_t nw = w, nh = h, x0 = 0, y0 = 0;
    if (aspect < ratio) {
        const float a = std::round(aspect * static_cast<float>(h));
        // For 1920x1080 and aspect 4/3, 1440 columns stay and x0 is 240. The clamp keeps at least
        // one column for extreme aspects, and an odd surplus leaves its spare column on the right.
        nw = static_cast<std::uint32_t>(std::clamp(a, 1.0f, static_cast<float>(w)));
        x0 = (w - nw) / 2;
    } else {
        const float b = std::round(static_cast<float>(w) / aspect);
        nh = static_cast<std::uint32_t>(std::clamp(b, 1.0f, static_cast<float>(h)));
        y0 = (h - nh) / 2;
    }
    RgbaImage out;
    out.width = nw;
    out.height = nh;
    out.rgba.resize(std::size_t{nw} * nh * 4);
    for (std::uint32_t y = 0; y < nh; ++y) {
        const std::uint8_t* src = image.rgba.data() + ((std::size_t{y0} + y) * w + x0) * 4;
        std::memcpy(out.rgba.data() + std::size_t{y} * nw * 4, src, std::size_t{nw} * 4);
    }
    return out;
}

} // namespace quillon
