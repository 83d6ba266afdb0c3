#pragma once
// Shared by the GPU tests of the renderer: an off-screen OpenGL ES surface (the test skips when
// the machine has none), and comparison of read-back bytes with reference colours.

#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/render/renderer.hpp"
#include "quillon/render/shade.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillon::testing {

#define LUMO_OPEN_OFFSCREEN(var)                                                             \
    auto var##_opened = lumo::gpu::OffscreenSurface::open();                                 \
    if (!var##_opened) GTEST_SKIP() << "no off-screen OpenGL ES: " << var##_opened.error().message(); \
    std::unique_ptr<lumo::gpu::OffscreenSurface> var = std::move(*var##_opened)

// A transparent atlas image of the given size, for renderers whose atlas content does not matter.
inline AtlasImage blank_atlas(std::uint32_t width, std::uint32_t height) {
    static std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> images;
    auto& pixels = images[{width, height}];
    pixels.resize(std::size_t{width} * height * 4);
    return {pixels, width, height};
}

inline std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The largest channel difference between an RGBA8 image and a reference function of the pixel
// centre, with the worst pixel for the failure message.
template <class Reference>
int worst_difference(const std::vector<std::uint8_t>& pixels, int width, int height, Reference reference,
                     std::string* where = nullptr) {
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const shade::Vec4 want = reference(x + 0.5f, y + 0.5f);
            const float channels[4] = {want.x, want.y, want.z, want.w};
            for (int c = 0; c < 4; ++c) {
                const int got = pixels[(static_cast<std::size_t>(y) * width + x) * 4 + c];
                const int diff = std::abs(got - to_byte(channels[c]));
                if (diff > worst) {
                    worst = diff;
                    if (where)
                        *where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                 std::to_string(c) + ": got " + std::to_string(got) + ", want " +
                                 std::to_string(to_byte(channels[c]));
                }
            }
        }
    }
    return worst;
}

// Rounds to a 16-bit float as the distance field stores its values: toward zero, as llvmpipe
// converts (a driver may also round to nearest; both are allowed).
inline float to_half(float v) {
    if (v == 0.0f || !std::isfinite(v)) return v;
    int exponent = 0;
    const float mantissa = std::frexp(v, &exponent);  // 0.5 <= |m| < 1: 11 significant bits kept
    return std::ldexp(std::trunc(mantissa * 2048.0f) / 2048.0f, exponent);
}

} // namespace quillon::testing
