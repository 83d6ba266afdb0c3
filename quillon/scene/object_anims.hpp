#pragma once
// The per-object animation records the scene keeps from frame to frame, one per object of the
// model it was built for. The slider and spinner drawers own their contents.

#include "quillon/scene/spinner_anim.hpp"

namespace quillon::scene {

struct SliderAnim {};

} // namespace quillon::scene
