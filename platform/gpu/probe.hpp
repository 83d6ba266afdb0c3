#pragma once
// Questions asked of the GPU before anything is drawn.

#include "platform/sys/error.hpp"

#include <cstdint>

namespace lumo::gpu {

// The largest 2D texture side of the default (off-screen) adapter. Leaves whatever context was
// current on this thread current again.
Result<std::uint32_t> probe_max_texture_size();

} // namespace lumo::gpu
