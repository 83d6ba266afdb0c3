#pragma once
// Reading an image file of a beatmap set or a skin into straight RGBA.

#include "platform/sys/error.hpp"
#include "quillon/lib/rgba_image.hpp"

#include <filesystem>

namespace quillon {

// Reads the whole file and decodes it by its leading bytes (PNG, JPEG, WebP, BMP; TGA by its
// name). Whatever is neither PNG nor JPEG-shaped is tried as both, in the order the name
// suggests, and refused with both decoders' texts.
lumo::Result<RgbaImage> load_image_file(const std::filesystem::path& path);

} // namespace quillon
