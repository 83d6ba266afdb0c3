#pragma once
// Decoders from encoded image bytes to straight RGBA. Outside images are outside input: every
// decoder refuses sizes above the pixel limit before it allocates for them.

#include "platform/sys/error.hpp"
#include "quillon/lib/rgba_image.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace quillon {

// Largest side and pixel count of an image we agree to decode (the largest GPU textures are
// 16384 wide; 64 Mpx is 256 MiB of RGBA).
inline constexpr std::uint32_t max_image_side = 16384;
inline constexpr std::uint64_t max_image_pixels = 64ull * 1024 * 1024;

enum class ImageFormat { Png, Jpeg, Webp, Bmp, Unknown };

// The format the leading bytes announce.
ImageFormat sniff_image_format(std::span<const std::uint8_t> bytes);

lumo::Result<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes);
lumo::Result<RgbaImage> decode_jpeg_rgba(std::span<const std::uint8_t> bytes);
lumo::Result<RgbaImage> decode_webp_rgba(std::span<const std::uint8_t> bytes);
// BMP and TGA, the two skin formats the other decoders do not read.
lumo::Result<RgbaImage> decode_bmp_tga_rgba(std::span<const std::uint8_t> bytes);

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size the leading bytes of an encoded image announce, read without decoding: the headers of
// PNG, JPEG (its first frame header), WebP and BMP by their signatures, else of TGA when `tga`.
// None when the bytes do not tell. Only decoding says whether the rest of the file agrees.
std::optional<ImageSize> encoded_image_size(std::span<const std::uint8_t> prefix, bool tga);

// Whether width x height lies within both limits.
bool image_size_allowed(std::uint64_t width, std::uint64_t height);

} // namespace quillon
