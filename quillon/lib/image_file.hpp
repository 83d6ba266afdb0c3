#pragma once
// Reading an image file of a beatmap set or a skin into straight RGBA.

#include "platform/sys/error.hpp"
#include "quillon/lib/image_decode.hpp"
#include "quillon/lib/rgba_image.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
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

// The size the file's header announces, from its first bytes, without decoding it: for planning
// work before decoding. None when they do not tell: an unreadable file, a format found only by
// trying decoders, a JPEG frame header far into the file.
std::optional<ImageSize> read_image_file_size(const std::filesystem::path& path);

} // namespace quillon
