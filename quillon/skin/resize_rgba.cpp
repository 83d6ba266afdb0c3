/*
 * Scales an RGBA image by blending, for each target pixel, the four source pixels around the
 * matching point. The horizontal positions are worked out once and reused for every row, while the
 * vertical one is found per row. All four channels, alpha included, are blended alike and
 * separately.
 */
#include "quillon/skin/resize_rgba.hpp"

#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillon {

RgbaImage resize_rgba(const RgbaImage& image, float scale) {
    RgbaImage out;
    // Rounded up, so a side of 5 at scale 0.5 becomes 3.
    out.width = std::max<std::uint32_t>(1, lumo::saturating_cast<std::uint32_t>(std::ceil(image.width * scale)));
    out.height = std::max<std::uint32_t>(1, lumo::saturating_cast<std::uint32_t>(std::ceil(image.height * scale)));
    out.rgba.assign(std::size_t{out.width} * out.height * 4, 0);
    // Written as a negated test so that a NaN scale also stops here, before the division by scale.
    // The result is then all zero bytes.
    if (image.empty() || !(scale > 0.0f)) return out;

    // The factor itself maps target to source; samples outside take the edge pixels.
    struct Sample {
        std::size_t i0, i1;
        float f;
    };
    const auto sample = [scale](std::uint32_t target, std::uint32_t side) {
        // Maps pixel centres, hence the halves. At scale 0.5, target 0 falls on 0.5 and mixes
        // pixels 0 and 1 equally; at scale 2 it falls on -0.25 and takes pixel 0.
        const float s = (static_cast<float>(target) + 0.5f) / scale - 0.5f;
        // Clamped before the cast, as converting a negative float to an unsigned index is
        // undefined.
        const float floor = std::clamp(std::floor(s), 0.0f, static_cast<float>(side - 1));
        const auto i0 = static_cast<std::size_t>(floor);
        return Sample{i0, std::min<std::size_t>(i0 + 1, side - 1), std::clamp(s - floor, 0.0f, 1.0f)};
    };
    std::vector<Sample> columns(out.width);
    for (std::uint32_t x = 0; x < out.width; ++x) columns[x] = sample(x, image.width);
    const auto pixel = [&](std::size_t x, std::size_t y) { return image.rgba.data() + (y * image.width + x) * 4; };
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const Sample row = sample(y, image.height);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const Sample& col = columns[x];
            const std::uint8_t* p00 = pixel(col.i0, row.i0);
            const std::uint8_t* p10 = pixel(col.i1, row.i0);
            const std::uint8_t* p01 = pixel(col.i0, row.i1);
            const std::uint8_t* p11 = pixel(col.i1, row.i1);
            std::uint8_t* dst = out.rgba.data() + (std::size_t{y} * out.width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // Blends along x in both rows, then between the rows: 10 and 20 with a fraction of
                // 0.5 give 15.
                const float top = p00[c] + (static_cast<float>(p10[c]) - p00[c]) * col.f;
                const float bottom = p01[c] + (static_cast<float>(p11[c]) - p01[c]) * col.f;
                // Clamped, then truncated towards zero.
                dst[c] = static_cast<std::uint8_t>(std::clamp(top + (bottom - top) * row.f, 0.0f, 255.0f));
            }
        }
    }
    return out;
}

} // namespace quillon
