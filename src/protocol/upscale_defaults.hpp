#pragma once
// The upscaler defaults shared by the load command and the user's settings, so that changing one
// changes both.

#include <string>

namespace lumo {

inline std::string default_upscale() { return "off"; }
inline std::string default_upscale_quality() { return "m"; }

} // namespace lumo
