#pragma once

#include <cstdint>
#include <span>

namespace quillon {

// One pass of a box blur of radius r (at least 1) along rows (horizontal) or columns, every
// channel alone, edge values repeating: dst[i] = floor(sum of src[i-r ..= i+r] / (2r + 1)).
// Both buffers hold width * height * 4 bytes.
void box_blur_pass(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint32_t width,
                   std::uint32_t height, std::uint32_t radius, bool horizontal);

} // namespace quillon
