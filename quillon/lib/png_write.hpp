#pragma once
// Writing 8-bit PNG files (the atlas dump, the inspection tool, the asset generator).

#include "platform/sys/error.hpp"

#include <cstdint>
#include <filesystem>
#include <span>

namespace quillon {

enum class PngColour { Rgba, GreyAlpha };

// Rows top to bottom, tightly packed (4 or 2 bytes a pixel); written through an 8 KiB buffer.
lumo::Result<void> write_png(const std::filesystem::path& path, std::span<const std::uint8_t> pixels,
                             std::uint32_t width, std::uint32_t height, PngColour colour = PngColour::Rgba);

} // namespace quillon
