#pragma once
// A decoded image enlarged on the GPU and read back: the still background's way through the
// upscaler.

#include "platform/gpu/device.hpp"
#include "quillon/lib/rgba_image.hpp"
#include "quillon/lib/upscale.hpp"

#include <cstdint>

namespace sablemere::render {

// Blocking. The image itself comes back, untouched and without GPU work, when it is higher or
// wider than the target, when the mode is Off and when it has no pixels; otherwise a new image
// of exactly target_width × target_height. A GPU failure on the way (a texture the device
// cannot make, a read-back that fails) is logged as an error and the image comes back as well.
quillon::RgbaImage upscale_image(lumo::gpu::Device& device, quillon::RgbaImage image, quillon::UpscaleMode mode,
                                 std::uint32_t target_width, std::uint32_t target_height);

} // namespace sablemere::render
