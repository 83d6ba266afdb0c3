#pragma once
// The per-object animation records the scene keeps from frame to frame, one per object of the
// model it was built for. The slider and spinner drawers own their contents.

namespace quillon::scene {

struct SliderAnim {};
struct SpinnerAnim {};

} // namespace quillon::scene
