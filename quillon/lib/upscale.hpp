#pragma once
// Enlarging a track's background to cover the render target before it goes into the atlas.

#include "quillon/lib/rgba_image.hpp"

#include <cstdint>
#include <optional>
#include <utility>

namespace quillon {

// How images are enlarged; the GPU upscalers read the preset and size of the Anime4K modes.
struct UpscaleMode {
    enum class Kind : std::uint8_t { Off, Fsr1, Anime4k };
    Kind kind = Kind::Off;
    std::uint8_t preset = 0;
    std::uint8_t size = 0;
    friend bool operator==(const UpscaleMode&, const UpscaleMode&) = default;
};

// Enlarges the image to exactly target_width x target_height with the mode. Until the GPU
// upscaler exists this gives the image back unchanged, which every caller already accepts.
RgbaImage upscale_image(const RgbaImage& image, UpscaleMode mode, std::uint32_t target_width,
                        std::uint32_t target_height);

// The size upscale_background enlarges a w x h image to, or none when it leaves it as it is.
std::optional<std::pair<std::uint32_t, std::uint32_t>> upscale_size(std::uint32_t width, std::uint32_t height,
                                                                    UpscaleMode mode, std::uint32_t target_width,
                                                                    std::uint32_t target_height, std::uint32_t max_side);

// An image smaller than the target in either direction is scaled up, keeping its aspect ratio,
// until it covers the target; each side of the result is clamped to max_side so that a
// lopsided image cannot ask for a huge allocation. Anything else comes back as it was.
std::optional<RgbaImage> upscale_background(std::optional<RgbaImage> image, UpscaleMode mode,
                                            std::uint32_t target_width, std::uint32_t target_height,
                                            std::uint32_t max_side);

} // namespace quillon
