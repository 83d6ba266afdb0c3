#pragma once
// The upscaler's compute shaders (GLSL ES 3.10, 8 × 8 work groups), built into the program from
// the files in shaders/.

#include <string_view>

namespace sablemere::render::shaders {

std::string_view fsr_easu();  // input_tex, resolution → rgbstorage
std::string_view fsr_rcas();  // input_tex → rgbstorage
std::string_view scale();     // src_tex, params → dst_tex

} // namespace sablemere::render::shaders
