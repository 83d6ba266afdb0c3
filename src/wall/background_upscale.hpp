#pragma once
// The atlas's background step: a background smaller than the screen is enlarged on the GPU
// with the upscale mode before the atlas is built around it, on every road that builds one
// (a load, a skin swap, an upscaler swap); under Off, or when it already covers the screen,
// it goes in as it is.

#include "platform/gpu/device.hpp"
#include "quillon/lib/rgba_image.hpp"
#include "quillon/lib/upscale.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace lumo::wall {

// Enlarges an image to exactly the size asked for on the device. The renderer's is the GPU
// upscaler's; tests stand in one that notes its calls.
using GpuImageUpscaler = std::function<quillon::RgbaImage(gpu::Device& device, quillon::RgbaImage image,
                                                          quillon::UpscaleMode mode, std::uint32_t width,
                                                          std::uint32_t height)>;

quillon::RgbaImage gpu_upscale_image(gpu::Device& device, quillon::RgbaImage image, quillon::UpscaleMode mode,
                                     std::uint32_t width, std::uint32_t height);

// The background as the atlas takes it for a width x height screen, each side at most max_side.
std::optional<quillon::RgbaImage> screen_background(const GpuImageUpscaler& upscaler, gpu::Device& device,
                                                    std::optional<quillon::RgbaImage> image, quillon::UpscaleMode mode,
                                                    std::uint32_t width, std::uint32_t height, std::uint32_t max_side);

} // namespace lumo::wall
