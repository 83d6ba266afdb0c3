#include "quillon/skin/resize_rgba.hpp"

#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>

namespace quillon {

RgbaImage resize_rgba(const RgbaImage& image, float scale) {
    RgbaImage out;
    out.width = std::max<std::uint32_t>(1, lumo::saturating_cast<std::uint32_t>(std::ceil(image.width * scale)));
    out.height = std::max<std::uint32_t>(1, lumo::saturating_cast<std::uint32_t>(std::ceil(image.height * scale)));
    out.rgba.assign(std::size_t{out.width} * out.height * 4, 0);
    if (image.empty() || !(scale > 0.0f)) return out;

    const std::int64_t w = image.width, h = image.height;
    auto texel = [&](std::int64_t x, std::int64_t y, int c) -> float {
        x = std::clamp<std::int64_t>(x, 0, w - 1);
        y = std::clamp<std::int64_t>(y, 0, h - 1);
        return image.rgba[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4 + c];
    };
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const float sy = (static_cast<float>(y) + 0.5f) / scale - 0.5f;
        const float fy = std::floor(sy);
        const float ty = sy - fy;
        const auto y0 = static_cast<std::int64_t>(fy);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const float sx = (static_cast<float>(x) + 0.5f) / scale - 0.5f;
            const float fx = std::floor(sx);
            const float tx = sx - fx;
            const auto x0 = static_cast<std::int64_t>(fx);
            std::uint8_t* dst = out.rgba.data() + (std::size_t{y} * out.width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                const float top = texel(x0, y0, c) + (texel(x0 + 1, y0, c) - texel(x0, y0, c)) * tx;
                const float bottom = texel(x0, y0 + 1, c) + (texel(x0 + 1, y0 + 1, c) - texel(x0, y0 + 1, c)) * tx;
                dst[c] = static_cast<std::uint8_t>(std::clamp(std::round(top + (bottom - top) * ty), 0.0f, 255.0f));
            }
        }
    }
    return out;
}

} // namespace quillon
