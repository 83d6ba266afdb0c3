#pragma once
// The one bitmap type of the drawing core: straight (not premultiplied) RGBA, 8 bits per
// channel, rows top to bottom, tightly packed.

#include <cstdint>
#include <vector>

namespace quillon {

struct RgbaImage {
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    [[nodiscard]] bool empty() const { return width == 0 || height == 0; }
    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Frees the buffer's memory (length and capacity 0), as after a background has gone into the atlas.
inline void reset_bytes(std::vector<std::uint8_t>& bytes) { std::vector<std::uint8_t>().swap(bytes); }

} // namespace quillon
