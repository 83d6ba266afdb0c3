#pragma once
// Image files on disk for the texture store and layer tests.

#include "quillon/lib/png_write.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sablemere::testing {

// A PNG of the given size, each pixel the same colour, written with its folders.
inline void write_image(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
    std::filesystem::create_directories(path.parent_path());
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4, 200);
    ASSERT_TRUE(quillon::write_png(path, pixels, w, h).has_value());
}

} // namespace sablemere::testing
