#pragma once
// The upscaler's passes computed on the CPU with the shaders' own maths: the standard the GPU
// results are checked against, pass by pass, and a way to look at one pass alone.

#include "quillon/lib/rgba_image.hpp"
#include "quillon/lib/upscale.hpp"

#include <cstdint>
#include <vector>

namespace sablemere::render::reference {

// RGBA in floats, rows top to bottom, four values a pixel.
struct FloatImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> rgba;

    float at(std::uint32_t x, std::uint32_t y, int channel) const { return rgba[(std::size_t{y} * width + x) * 4 + channel]; }
};

FloatImage to_float(const quillon::RgbaImage& image);
// Clamped to 0..1 and rounded to the nearest of 256 levels, as an rgba8 store does.
quillon::RgbaImage to_bytes(const FloatImage& image);
// Every value rounded to the nearest half float, as an rgba16f store does.
FloatImage to_half(FloatImage image);

// FSR 1.0 edge-adaptive upsampling to width × height, the output's centres mapped onto the
// input's (half-pixel terms kept); alpha 1.
FloatImage easu(const FloatImage& source, std::uint32_t width, std::uint32_t height);
// FSR 1.0 contrast-adaptive sharpening at the fixed strength; alpha 1.
FloatImage rcas(const FloatImage& source);
// Both, with the 8-bit intermediate between them.
quillon::RgbaImage fsr(const quillon::RgbaImage& source, std::uint32_t width, std::uint32_t height);
// Bilinear sampling at the destination's pixel centres with clamped edges, alpha included.
FloatImage fit(const FloatImage& source, std::uint32_t width, std::uint32_t height);

} // namespace sablemere::render::reference

namespace sablemere::render::anime4k {
struct Weights;
}
namespace sablemere::render::reference {
// One Anime4K network on the CPU, every stored texture rounded to half floats: a restore keeps
// the size, an upscale doubles it.
FloatImage anime4k_network(const anime4k::Weights& weights, const FloatImage& source);
// The whole chain of a preset at a size (substitution applied), highlight clamp included.
FloatImage anime4k_chain(quillon::Anime4kPreset preset, quillon::Anime4kSize size, const FloatImage& source);
} // namespace sablemere::render::reference
