/*
 * Crops an image to its centre square, then fades the alpha outside the rounded corners while
 * leaving colours as they were. The result is a new image; a source with a zero side gives an
 * empty one.
 */
#include "quillon/lib/round_avatar.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillon {

RgbaImage round_avatar(const RgbaImage& image, float factor) {
    const std::uint32_t s = std::min(image.width, image.height);
    RgbaImage out;
    out.width = s;
    out.height = s;
    out.rgba.resize(std::size_t{s} * s * 4);
    if (s == 0) return out;
    // A 100 x 60 image gives s = 60, x0 = 20 and y0 = 0; an odd surplus leaves the extra column or
    // row at the right or bottom.
    const std::uint32_t x0 = (image.width - s) / 2;
    const std::uint32_t y0 = (image.height - s) / 2;
    for (std::uint32_t y = 0; y < s; ++y)
        std::memcpy(out.rgba.data() + std::size_t{y} * s * 4,
                    image.rgba.data() + ((std::size_t{y0} + y) * image.width + x0) * 4, std::size_t{s} * 4);

    const float side = static_cast<float>(s);
    // Capping at half the side keeps rad <= side - rad, which std::clamp below requires.
    const float rad = std::min(factor * side, side / 2.0f);
    for (std::uint32_t y = 0; y < s; ++y) {
        for (std::uint32_t x = 0; x < s; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            // Distance from the pixel centre to the nearest point of the inner square inset by
            // rad. Along straight edges it stays below rad, so only corners change. With side 60
            // and rad 15, pixel (0, 0) has dx = dy = -14.5 and d about 20.5, so its alpha becomes
            // 0.
            const float dx = px - std::clamp(px, rad, side - rad);
            const float dy = py - std::clamp(py, rad, side - rad);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= rad) continue;
            std::uint8_t& alpha = out.rgba[(std::size_t{y} * s + x) * 4 + 3];
            const auto ramp = static_cast<std::uint32_t>(std::clamp(rad + 1.0f - d, 0.0f, 1.0f) * 255.0f);
            // Scales the existing alpha, so transparent pixels stay transparent: ramp 127 on alpha
            // 200 gives 99.
            alpha = static_cast<std::uint8_t>(ramp * alpha / 255);
        }
    }
    return out;
}

} // namespace quillon
