#include "quillon/lib/upscale.hpp"

#include <algorithm>
#include <cmath>

#include "platform/sys/num.hpp"

namespace quillon {

RgbaImage upscale_image(const RgbaImage& image, UpscaleMode, std::uint32_t, std::uint32_t) { return image; }

std::optional<std::pair<std::uint32_t, std::uint32_t>> upscale_size(std::uint32_t w, std::uint32_t h, UpscaleMode mode,
                                                                    std::uint32_t tw, std::uint32_t th,
                                                                    std::uint32_t max_side) {
    if (w == 0 || h == 0 || mode.kind == UpscaleMode::Kind::Off || tw == 0 || th == 0 || (w >= tw && h >= th))
        return std::nullopt;
    const float k = std::max({static_cast<float>(tw) / static_cast<float>(w),
                              static_cast<float>(th) / static_cast<float>(h), 1.0f});
    const std::uint32_t nw = std::max(lumo::saturating_cast<std::uint32_t>(std::round(static_cast<float>(w) * k)), tw);
    const std::uint32_t nh = std::max(lumo::saturating_cast<std::uint32_t>(std::round(static_cast<float>(h) * k)), th);
    return std::pair{std::min(nw, max_side), std::min(nh, max_side)};
}

std::optional<RgbaImage> upscale_background(std::optional<RgbaImage> image, UpscaleMode mode, std::uint32_t tw,
                                            std::uint32_t th, std::uint32_t max_side) {
    if (!image) return std::nullopt;
    const auto size = upscale_size(image->width, image->height, mode, tw, th, max_side);
    if (!size) return image;
    return upscale_image(*image, mode, size->first, size->second);
}

} // namespace quillon
