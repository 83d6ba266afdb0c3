#pragma once

#include "quillon/lib/rgba_image.hpp"

namespace quillon {

// Bilinear resampling by `scale` to ceil(w x scale) x ceil(h x scale), each side at least 1.
RgbaImage resize_rgba(const RgbaImage& image, float scale);

} // namespace quillon
