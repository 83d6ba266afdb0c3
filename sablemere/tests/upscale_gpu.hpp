#pragma once
// The off-screen GPU of the upscaler tests, small test images and the per-channel comparison.

#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/lib/rgba_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace sablemere::testing {

// Opens the off-screen device, or skips the test when the machine has none.
#define SABLEMERE_OPEN_GPU(surface)                                                                \
    do {                                                                                           \
        auto opened = lumo::gpu::OffscreenSurface::open();                                         \
        if (!opened) GTEST_SKIP() << "no off-screen OpenGL ES: " << opened.error().message();      \
        surface = std::move(*opened);                                                              \
    } while (false)

// A picture with what the filters react to: a smooth ramp, a hard diagonal edge, a thin bright
// line, speckle noise, and varying alpha when asked.
inline quillon::RgbaImage test_picture(std::uint32_t w, std::uint32_t h, bool vary_alpha = false) {
    quillon::RgbaImage image{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 27) - 16;
            const bool inside = x * h > y * w;
            std::uint8_t* p = &image.rgba[(std::size_t{y} * w + x) * 4];
            const int ramp = static_cast<int>(x * 200 / std::max(w - 1, 1u));
            p[0] = static_cast<std::uint8_t>(std::clamp((inside ? 220 : 30) + noise, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(ramp + noise / 2, 0, 255));
            p[2] = static_cast<std::uint8_t>(y == h / 2 ? 255 : std::clamp(60 + noise * 2, 0, 255));
            p[3] = vary_alpha ? static_cast<std::uint8_t>((x * 37 + y * 11) % 256) : 255;
        }
    }
    return image;
}

// The largest difference of any channel of any pixel; the images must be the same size.
inline int worst_difference(const quillon::RgbaImage& a, const quillon::RgbaImage& b) {
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

} // namespace sablemere::testing
