#include "src/wall/background_upscale.hpp"

#include "sablemere/render/upscale_image.hpp"

namespace lumo::wall {

quillon::RgbaImage gpu_upscale_image(gpu::Device& device, quillon::RgbaImage image, quillon::UpscaleMode mode,
                                     std::uint32_t width, std::uint32_t height) {
    return sablemere::render::upscale_image(device, std::move(image), mode, width, height);
}

std::optional<quillon::RgbaImage> screen_background(const GpuImageUpscaler& upscaler, gpu::Device& device,
                                                    std::optional<quillon::RgbaImage> image, quillon::UpscaleMode mode,
                                                    std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
    const quillon::ImageUpscaler upscale = [&](quillon::RgbaImage i, quillon::UpscaleMode m, std::uint32_t w,
                                               std::uint32_t h) { return upscaler(device, std::move(i), m, w, h); };
    return quillon::upscale_background(std::move(image), mode, width, height, max_side, upscale);
}

} // namespace lumo::wall
