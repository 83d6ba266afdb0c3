#pragma once
// The storyboard easing curves, numbered as scripts write them (0..35; any other number is
// linear).

#include <cstdint>

namespace tarnwick::storyboard {

// Progress p (clamped to 0..1) shaped by easing e.
float apply_easing(std::uint32_t e, float p);

} // namespace tarnwick::storyboard
