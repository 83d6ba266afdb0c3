#pragma once
// The tray icon's picture as a StatusNotifierItem carries it: ARGB32 pixels, each in network byte
// order (alpha, red, green, blue), rows from the top, not premultiplied.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace lumo::host {

struct TrayPixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;  // width * height * 4 bytes
};

// Decodes a PNG file's bytes; anything that is not a whole PNG of a sane size is an error.
Result<TrayPixmap> decode_tray_pixmap(std::span<const std::uint8_t> png);

} // namespace lumo::host
