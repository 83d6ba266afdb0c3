#pragma once

#include "quillon/lib/rgba_image.hpp"

namespace quillon {

// The centre square of the image with its corners rounded (radius factor x side, at most half
// the side), a one-pixel alpha ramp outside each corner arc.
RgbaImage round_avatar(const RgbaImage& image, float factor);

} // namespace quillon
