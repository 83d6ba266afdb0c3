#pragma once

#include "quillon/lib/rgba_image.hpp"

namespace quillon {

// Cuts the centre window of the image with the given width / height ratio (rows or columns
// removed evenly from both sides); images already within 0.001 of it, empty images and aspects
// that are not finite and positive come back unchanged.
RgbaImage crop_to_aspect(RgbaImage image, float aspect);

} // namespace quillon
