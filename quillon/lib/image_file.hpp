#pragma once
// Reading an image file of a beatmap set or a skin into straight RGBA.

#include "platform/sys/error.hpp"
#include "quillon/lib/rgba_image.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace quillon {

// Reads the whole file and decodes it by its leading bytes (PNG, JPEG, WebP, BMP; TGA by its
// name). Whatever is neither PNG nor JPEG-shaped is tried as both, in the order the name
// suggests, and refused with both decoders' texts.
lumo::Result<RgbaImage> load_image_file(const std::filesystem::path& path);

// The same over bytes already read; `name` (a file name, shown in errors) only tells TGA apart
// and which decoder to try first for bytes of no known shape.
lumo::Result<RgbaImage> decode_image(std::span<const std::uint8_t> data, std::string_view name);

} // namespace quillon
