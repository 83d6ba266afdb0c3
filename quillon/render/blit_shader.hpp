#pragma once
// The GLSL ES sources of the blit program: the finished target drawn over the whole surface,
// fitted to its aspect ratio with bars on the axis that has room.

#include <string_view>

namespace quillon {

extern const std::string_view blit_vs_main;
extern const std::string_view blit_fs_main;

} // namespace quillon
